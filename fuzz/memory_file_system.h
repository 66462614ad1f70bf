#pragma once
// A file system held in memory for the fuzz targets: names are plain keys, so no input can
// reach a real file, and nothing touches the disk. Its answers to the queries: every file is a
// regular file with the bits 0644, "." and "/" and the folders of the files' names are the only
// directories and "." the only one that lists, no name is a symbolic link, permissions are taken
// and not kept, there are always 1,000,000 bytes free, and the working directory is "/fuzz".

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace velmorant::fuzzing {

class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;
  int openCount = 0;

  int Open(const std::string& path, int flags, mode_t) override {
    if (path.empty() || path.size() > 255) return -ENAMETOOLONG;
    if (flags & O_DIRECTORY) return -ENOTDIR;
    auto it = files.find(path);
    if (it != files.end() && (flags & O_CREAT) && (flags & O_EXCL)) return -EEXIST;
    if (it == files.end()) {
      if (!(flags & O_CREAT)) return -ENOENT;
      it = files.emplace(path, std::vector<std::uint8_t>{}).first;
    }
    if (flags & O_TRUNC) it->second.clear();
    int fd = next_++;
    handles_[fd] = path;
    ++openCount;
    return fd;
  }
  long ReadAt(int fd, void* buffer, std::size_t count, long long offset) override {
    auto* f = File(fd);
    if (!f) return -EBADF;
    if (offset < 0) return -EINVAL;
    if (static_cast<std::size_t>(offset) >= f->size()) return 0;
    std::size_t n = std::min(count, f->size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, f->data() + offset, n);
    return static_cast<long>(n);
  }
  long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) override {
    auto* f = File(fd);
    if (!f) return -EBADF;
    if (offset < 0 || offset + static_cast<long long>(count) > (1 << 22)) return -EFBIG;
    std::size_t end = static_cast<std::size_t>(offset) + count;
    if (f->size() < end) f->resize(end, 0);
    std::memcpy(f->data() + offset, buffer, count);
    return static_cast<long>(count);
  }
  int Sync(int fd) override { return File(fd) ? 0 : -EBADF; }
  int Close(int fd) override {
    if (!handles_.erase(fd)) return -EBADF;
    --openCount;
    return 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return -ENOENT;
    auto bytes = std::move(it->second);
    files.erase(it);
    files[to] = std::move(bytes);
    return 0;
  }
  int Unlink(const std::string& path) override { return files.erase(path) ? 0 : -ENOENT; }
  int PathStatus(const std::string& path, FileStatus& status) override {
    if (path == "." || path == "/" || HoldsFiles(path)) {
      status = {FileType::kDirectory, 0755, {}, 0};
      return 0;
    }
    if (!files.count(path)) return -ENOENT;
    status = {FileType::kRegular, 0644, IdentityOf(path),
              static_cast<long long>(files[path].size())};
    return 0;
  }
  int DescriptorStatus(int fd, FileStatus& status) override {
    if (!File(fd)) return -EBADF;
    status = {FileType::kRegular, 0644, IdentityOf(handles_[fd]),
              static_cast<long long>(File(fd)->size())};
    return 0;
  }
  int ReadLink(const std::string& path, std::string&) override {
    return files.count(path) ? -EINVAL : -ENOENT;
  }
  int ChangePermissions(int, mode_t) override { return 0; }
  int IsDirectory(const std::string& path) override {
    if (path == "." || path == "/") return 0;
    return files.count(path) ? -ENOTDIR : -ENOENT;
  }
  int ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
    if (path != ".") return -ENOENT;
    entries.clear();
    for (const auto& [name, bytes] : files) entries.push_back({name, false});
    return 0;
  }
  int FreeSpace(const std::string&, unsigned long long& bytes) override {
    bytes = 1000000;
    return 0;
  }
  int CurrentDirectory(std::string& path) override {
    path = "/fuzz";
    return 0;
  }
  int MakeDirectory(const std::string&, mode_t) override { return 0; }
  int LinkStatus(const std::string& path, FileStatus& status) override {
    return PathStatus(path, status);
  }
  int SyncDirectory(const std::string&) override { return 0; }
  unsigned EffectiveUser() override { return 0; }
  int HoldDirectoryLock(const std::string& path, FileStatus& status) override {
    return PathStatus(path, status);
  }

 private:
  // Whether a name is a folder of a file's name ("/fuzz-state" of "/fuzz-state/a").
  bool HoldsFiles(const std::string& path) const {
    auto it = files.lower_bound(path + "/");
    return it != files.end() && it->first.compare(0, path.size() + 1, path + "/") == 0;
  }
  // A file's identity follows from its name.
  static FileIdentity IdentityOf(const std::string& path) {
    return {1, static_cast<std::uint64_t>(std::hash<std::string>{}(path))};
  }
  std::vector<std::uint8_t>* File(int fd) {
    auto h = handles_.find(fd);
    if (h == handles_.end()) return nullptr;
    auto f = files.find(h->second);
    return f == files.end() ? nullptr : &f->second;
  }
  std::map<int, std::string> handles_;
  int next_ = 3;
};

}  // namespace velmorant::fuzzing
