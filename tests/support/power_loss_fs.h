#pragma once
// A file layer held in memory that keeps two images of everything: what the program sees, and
// what would be left on the disk if the power failed now. It "loses power" after a chosen
// number of calls; from then on every call fails with EIO and changes nothing, and Restart
// brings the machine back with what survived.
//
// What survives a power loss (the model):
// - A file's bytes as they were at its last flush (Sync on a descriptor of it); what was
//   written since is lost. A file never flushed keeps no bytes.
// - A new file's name once the file itself has been flushed (as Linux file systems such as
//   ext4 and xfs commit a new file's entry with its first flush) or its directory has.
// - A rename or an unlink once the directory that holds the name has been flushed
//   (SyncDirectory, or Sync on a descriptor of the directory opened with O_DIRECTORY).
// - Directories as soon as they are made.
// Restart can instead keep everything written (a kill, or a disk that wrote its cache out).
//
// Every file is a regular file with the bits 0600 owned by user 0; names are paths, made
// absolute against the working directory given at construction; "." and ".." are not resolved.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace velmorant::testing {

class PowerLossFileSystem : public FileSystem {
 public:
  explicit PowerLossFileSystem(std::string workingDirectory = "/work");

  // Puts a file there as if it had long been on the disk (flushed, its name too).
  void Put(const std::string& path, const std::vector<std::uint8_t>& bytes);
  // The bytes under a name as the program sees them / as they would survive; empty when the
  // name is not there.
  std::vector<std::uint8_t> Live(const std::string& path) const;
  std::vector<std::uint8_t> Durable(const std::string& path) const;

  // The power fails after the nth call from now: that call is made, the next one fails and
  // calls `onLoss` first. With `tear`, a write that is the next call gets the first half of its
  // bytes into the file before it fails, as a disk that loses power in the middle of a write
  // leaves it (seen after a Restart that keeps what was written).
  void LoseAfter(long long nth, std::function<void()> onLoss = {}, bool tear = false);
  bool PowerLost() const { return lost_; }
  // Calls made since the last LoseAfter or Restart.
  long long Calls() const { return calls_; }

  enum class Survives { kFlushed, kWritten };
  // Power back on: the program sees what survived; no descriptor is open and no loss is armed.
  void Restart(Survives what = Survives::kFlushed);

  // One call as it was made: its kind ("open", "write", "sync", ...) and the path it worked on.
  struct Call {
    std::string kind;
    std::string path;
  };
  // The calls since the last LoseAfter or Restart.
  const std::vector<Call>& Trace() const { return trace_; }

  int Open(const std::string& path, int flags, mode_t mode) override;
  long ReadAt(int fd, void* buffer, std::size_t count, long long offset) override;
  long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int PathStatus(const std::string& path, FileStatus& status) override;
  int DescriptorStatus(int fd, FileStatus& status) override;
  int ReadLink(const std::string& path, std::string& target) override;
  int ChangePermissions(int fd, mode_t mode) override;
  int IsDirectory(const std::string& path) override;
  int ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
  int FreeSpace(const std::string& path, unsigned long long& bytes) override;
  int CurrentDirectory(std::string& path) override;
  int MakeDirectory(const std::string& path, mode_t mode) override;
  int LinkStatus(const std::string& path, FileStatus& status) override;
  int SyncDirectory(const std::string& path) override;
  unsigned EffectiveUser() override;
  // One process on this disk: a directory's lock is always had.
  int HoldDirectoryLock(const std::string& path, FileStatus& status) override;

 private:
  struct Inode {
    std::vector<std::uint8_t> live;
    std::vector<std::uint8_t> durable;
  };
  struct Handle {
    std::uint64_t inode = 0;  // 0: a directory
    std::string path;
    int flags = 0;
  };

  // Counts the call; true when the power is gone (the call must fail with EIO).
  bool Down(const char* kind, const std::string& path);
  std::string Absolute(const std::string& path) const;
  static std::string Parent(const std::string& path);
  void FlushDirectory(const std::string& directory);
  int StatusOf(const std::string& absolute, FileStatus& status) const;
  Inode* InodeOf(int fd, int* flags = nullptr);

  std::string cwd_;
  std::map<std::uint64_t, Inode> inodes_;
  std::map<std::string, std::uint64_t> names_;    // as the program sees them
  std::map<std::string, std::uint64_t> durable_;  // as they would survive
  std::set<std::string> directories_;
  std::map<int, Handle> handles_;
  std::uint64_t nextInode_ = 1;
  int nextFd_ = 3;
  long long calls_ = 0;
  long long loseAfter_ = -1;
  bool lost_ = false;
  bool tear_ = false;
  std::function<void()> onLoss_;
  std::vector<Call> trace_;
};

}  // namespace velmorant::testing
