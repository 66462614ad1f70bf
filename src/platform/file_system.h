#pragma once
// The operating system's file calls behind one narrow interface, so that tests can count open
// descriptors and make any call fail. Every call returns what the system call returns, with a
// failure given as the negated errno (-ENOSPC, ...). Nothing here throws; see file.h for the
// handles the program uses.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace velmorant {

struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual long ReadAt(int fd, void* buffer, std::size_t count, long long offset) = 0;
  virtual long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) = 0;
  // Flushes the file's data to the disk (fdatasync).
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // The permission bits of a file (st_mode & 07777), or -errno.
  virtual int Permissions(const std::string& path) = 0;
  virtual int ChangePermissions(int fd, mode_t mode) = 0;
  // 0 when the path names a directory, -errno otherwise (-ENOTDIR for a file).
  virtual int IsDirectory(const std::string& path) = 0;
  virtual int ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) = 0;
  virtual int FreeSpace(const std::string& path, unsigned long long& bytes) = 0;
  virtual int CurrentDirectory(std::string& path) = 0;
  // The path with every symbolic link resolved (realpath), or -errno. Queries without side
  // effects; a test file system that does not override them gets the real answers.
  virtual int ResolveLinks(const std::string& path, std::string& resolved);
  // 0 when the path names a regular file, -EINVAL for anything else that exists, or -errno.
  virtual int IsRegularFile(const std::string& path);
};

// The real calls of this system.
class PosixFileSystem : public FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override;
  long ReadAt(int fd, void* buffer, std::size_t count, long long offset) override;
  long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int Permissions(const std::string& path) override;
  int ChangePermissions(int fd, mode_t mode) override;
  int IsDirectory(const std::string& path) override;
  int ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
  int FreeSpace(const std::string& path, unsigned long long& bytes) override;
  int CurrentDirectory(std::string& path) override;
};

}  // namespace velmorant
