/*
 * Forwards file calls to the real file system and can make chosen ones fail, so that tests reach
 * error paths that are hard to provoke. Each operation first reports to Enter, which counts it,
 * records it and decides on a fault; a nonzero answer is returned negated, mostly without doing
 * the real call. Faults are planned by number with FailNth and ShortWriteNth or drawn at random
 * with FailRandomly.
 */
#include "support/fault_fs.h"

#include <dirent.h>

namespace velmorant::testing {

const char* FsCallName(FsCall kind) {
  switch (kind) {
    case FsCall::kOpen:
      return "open";
    case FsCall::kRead:
      return "read";
    case FsCall::kWrite:
      return "write";
    case FsCall::kSync:
      return "sync";
    case FsCall::kClose:
      return "close";
    case FsCall::kRename:
      return "rename";
    case FsCall::kUnlink:
      return "unlink";
    case FsCall::kList:
      return "list";
    case FsCall::kOther:
      return "other";
  }
  return "?";
}

// Counts from now on: after three writes, nth = 1 gives faultNth_ = 3 + 1 = 4, the next write.
// There is one planned fault at a time, so a new plan replaces the last.
void FaultyFileSystem::FailNth(FsCall kind, int nth, int errorNumber) {
  faultKind_ = kind;
  faultNth_ = counts_[static_cast<int>(kind)] + nth;
  faultErrno_ = errorNumber;
  fired_ = false;
}

// Plans a write that stores half its bytes, followed by one that fails with the error, much as a
// disk fills up.
void FaultyFileSystem::ShortWriteNth(int nth, int errorNumber) {
  FailNth(FsCall::kWrite, nth, errorNumber);
  shortWrite_ = true;
}

// The seed makes a run repeatable as long as the calls come in the same order. The error list must
// not be empty when the probability is above 0, because its size is used as a divisor.
void FaultyFileSystem::FailRandomly(double probability, unsigned seed,
                                    std::vector<int> errorNumbers) {
  randomProbability_ = probability;
  random_.seed(seed);
  randomErrnos_ = std::move(errorNumbers);
}

// A planned fault stays armed, but its number now counts from zero again, so plan faults after a
// Reset.
void FaultyFileSystem::Reset() {
  counts_.fill(0);
  bytesRead_ = bytesWritten_ = 0;
  trace_.clear();
  fired_ = false;
}

// Returns 0 to let the call go ahead, or the error number to fail with. onCall runs before the
// real operation, so it sees the files as they were. Unlink is exempt from random faults, which
// lets clean-up still remove files.
int FaultyFileSystem::Enter(FsCall kind, std::string path, int flags, int fd, long long offset,
                            std::size_t count) {
  int n = ++counts_[static_cast<int>(kind)];
  if (kind != FsCall::kOther && keepTrace) {
    trace_.push_back(FsCallRecord{kind, n, std::move(path), flags, fd, offset, count});
    if (onCall) onCall(trace_.back());
  } else if (kind != FsCall::kOther && onCall) {
    onCall(FsCallRecord{kind, n, std::move(path), flags, fd, offset, count});
  }
  if (randomProbability_ > 0 && kind != FsCall::kOther && kind != FsCall::kUnlink &&
      std::uniform_real_distribution<double>(0, 1)(random_) < randomProbability_) {
    ++randomFaults_;
    return randomErrnos_[random_() % randomErrnos_.size()];
  }
  // The planned fault fires once; later calls of the same kind succeed again.
  if (fired_ || kind != faultKind_ || n != faultNth_) return 0;
  fired_ = true;
  if (onFault) onFault();
  return faultErrno_;
}

int FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  if (int e = Enter(FsCall::kOpen, path, flags)) return -e;
  int fd = real_.Open(path, flags, mode);
  if (fd >= 0) open_.insert(fd);
  // Enter has just added this call's record, which could not hold the descriptor before the real
  // open.
  if (keepTrace) trace_.back().fd = fd;
  return fd;
}

long FaultyFileSystem::ReadAt(int fd, void* buffer, std::size_t count, long long offset) {
  if (int e = Enter(FsCall::kRead, {}, 0, fd, offset, count)) return -e;
  const long n = real_.ReadAt(fd, buffer, count, offset);
  if (n > 0) bytesRead_ += n;
  return n;
}

long FaultyFileSystem::WriteAt(int fd, const void* buffer, std::size_t count, long long offset) {
  // Second half of a short write: the call is still counted and traced, but fails whatever Enter
  // answers.
  if (failNextWrite_) {
    failNextWrite_ = false;
    Enter(FsCall::kWrite, {}, 0, fd, offset, count);
    return -faultErrno_;
  }
  if (int e = Enter(FsCall::kWrite, {}, 0, fd, offset, count)) {
    // A single byte cannot be halved, so such a write fails at once. A write of 713 bytes stores
    // 713 / 2 = 356.
    if (!shortWrite_ || count < 2) return -e;
    shortWrite_ = false;
    failNextWrite_ = true;
    return Written(real_.WriteAt(fd, buffer, count / 2, offset));
  }
  return Written(real_.WriteAt(fd, buffer, count, offset));
}

int FaultyFileSystem::Sync(int fd) {
  if (int e = Enter(FsCall::kSync, {}, 0, fd)) return -e;
  return real_.Sync(fd);
}

int FaultyFileSystem::Close(int fd) {
  int e = Enter(FsCall::kClose, {}, 0, fd);
  // A failing close still releases the descriptor, as close(2) does on Linux.
  int r = real_.Close(fd);
  open_.erase(fd);
  return e ? -e : r;
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  if (int e = Enter(FsCall::kRename, from)) return -e;
  return real_.Rename(from, to);
}

int FaultyFileSystem::Unlink(const std::string& path) {
  if (int e = Enter(FsCall::kUnlink, path)) return -e;
  return real_.Unlink(path);
}

// Calls of kind kOther are counted only; Enter's answer is dropped, so no fault reaches them.
int FaultyFileSystem::PathStatus(const std::string& path, FileStatus& status) {
  Enter(FsCall::kOther);
  return real_.PathStatus(path, status);
}

int FaultyFileSystem::DescriptorStatus(int fd, FileStatus& status) {
  Enter(FsCall::kOther);
  return real_.DescriptorStatus(fd, status);
}

int FaultyFileSystem::ReadLink(const std::string& path, std::string& target) {
  Enter(FsCall::kOther);
  return real_.ReadLink(path, target);
}

int FaultyFileSystem::ChangePermissions(int fd, mode_t mode) {
  Enter(FsCall::kOther);
  return real_.ChangePermissions(fd, mode);
}

int FaultyFileSystem::IsDirectory(const std::string& path) {
  Enter(FsCall::kOther);
  return real_.IsDirectory(path);
}

int FaultyFileSystem::ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
  if (int e = Enter(FsCall::kList, path)) return -e;
  return real_.ListDirectory(path, entries);
}

// Shares the kind kList with ListDirectory, so a fault planned for the nth listing counts both.
int FaultyFileSystem::FreeSpace(const std::string& path, unsigned long long& bytes) {
  if (int e = Enter(FsCall::kList, path)) return -e;
  return real_.FreeSpace(path, bytes);
}

int FaultyFileSystem::CurrentDirectory(std::string& path) {
  Enter(FsCall::kOther);
  return real_.CurrentDirectory(path);
}

int FaultyFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  Enter(FsCall::kOther);
  return real_.MakeDirectory(path, mode);
}

int FaultyFileSystem::LinkStatus(const std::string& path, FileStatus& status) {
  Enter(FsCall::kOther);
  return real_.LinkStatus(path, status);
}

// Shares kSync with Sync: in a setup save the first kSync is the file and the second the
// directory.
int FaultyFileSystem::SyncDirectory(const std::string& path) {
  if (int e = Enter(FsCall::kSync, path)) return -e;
  return real_.SyncDirectory(path);
}

unsigned FaultyFileSystem::EffectiveUser() {
  Enter(FsCall::kOther);
  return real_.EffectiveUser();
}

int FaultyFileSystem::HoldDirectoryLock(const std::string& path, FileStatus& status) {
  Enter(FsCall::kOther);
  return real_.HoldDirectoryLock(path, status);
}

// Counts the descriptors the whole process holds, not just those opened through this class; gives
// 0 if the listing cannot be opened.
int ProcessDescriptors() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++n;
    ::closedir(dir);
    n -= 3;  // ".", ".." and the descriptor of the listing itself
  }
  return n;
}

}  // namespace velmorant::testing
