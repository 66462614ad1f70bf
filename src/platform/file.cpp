#include "platform/file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/failure.h"

namespace velmorant {

std::string ParentDirectory(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void ThrowOpenFailure(FileSystem& fs, const std::string& path, int errorNumber, bool creating) {
  if (errorNumber == ENOENT) {
    // With O_CREAT, ENOENT can only mean a directory on the path is missing.
    if (creating || fs.IsDirectory(ParentDirectory(path)) != 0) throw Failure(code::kPathNotFound);
    throw Failure(code::kFileNotFound);
  }
  throw Failure(FailureCodeForErrno(errorNumber));
}

void ThrowIoFailure(int errorNumber) {
  throw Failure(FailureCodeForErrno(errorNumber));
}

File File::OpenOrCreate(FileSystem& fs, const std::string& path) {
  if (path.empty()) throw Failure(code::kBadFileName);
  int fd = fs.Open(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) ThrowOpenFailure(fs, path, -fd, true);
  return File(fs, fd);
}

File File::OpenExisting(FileSystem& fs, const std::string& path, bool forWriting) {
  if (path.empty()) throw Failure(code::kBadFileName);
  int fd = fs.Open(path, forWriting ? O_RDWR : O_RDONLY, 0);
  if (fd < 0) ThrowOpenFailure(fs, path, -fd, false);
  return File(fs, fd);
}

File File::Create(FileSystem& fs, const std::string& path, unsigned permissions) {
  if (path.empty()) throw Failure(code::kBadFileName);
  int fd = fs.Open(path, O_WRONLY | O_CREAT | O_TRUNC, permissions);
  if (fd < 0) ThrowOpenFailure(fs, path, -fd, true);
  return File(fs, fd);
}

File::File(File&& other) noexcept : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) fs_->Close(fd_);
    fs_ = other.fs_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) fs_->Close(fd_);
}

void File::ReadAt(long long position, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  long long offset = position - 1;
  while (done < out.size()) {
    long n = fs_->ReadAt(fd_, out.data() + done, out.size() - done,
                         offset + static_cast<long long>(done));
    if (n < 0) ThrowIoFailure(static_cast<int>(-n));
    if (n == 0) break;  // the end of the file: the rest reads as zero
    done += static_cast<std::size_t>(n);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
}

void File::WriteAt(long long position, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  long long offset = position - 1;
  while (done < bytes.size()) {
    long n = fs_->WriteAt(fd_, bytes.data() + done, bytes.size() - done,
                          offset + static_cast<long long>(done));
    if (n < 0) ThrowIoFailure(static_cast<int>(-n));
    if (n == 0) ThrowIoFailure(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
}

void File::Sync() {
  int r = fs_->Sync(fd_);
  if (r < 0) ThrowIoFailure(-r);
}

void File::Close() {
  int fd = std::exchange(fd_, -1);
  if (fd < 0) return;
  int r = fs_->Close(fd);
  if (r < 0) ThrowIoFailure(-r);
}

}  // namespace velmorant
