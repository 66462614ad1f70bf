#pragma once
// The one fault-injecting, counting file layer of the tests, benchmarks and tools. It passes
// every call to another layer (the real one, or a double) and can make one chosen call fail:
// the Nth open, read, write, flush, rename, close or listing (counted from the last Reset)
// returns a chosen errno, or a write stops half-way. It counts the calls of each kind and the
// bytes read and written, keeps a trace of the calls (unless told not to, as a benchmark that
// makes millions of calls does), tells an observer of each call as it is made, and knows which
// descriptors opened through it are still open.

#include <array>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace velmorant::testing {

// kList: a directory listing or the free space of a directory.
enum class FsCall { kOpen, kRead, kWrite, kSync, kClose, kRename, kUnlink, kList, kOther };
inline constexpr int kFsCallKinds = 9;

const char* FsCallName(FsCall kind);

struct FsCallRecord {
  FsCall kind = FsCall::kOther;
  int nth = 0;            // 1-based among the calls of its kind
  std::string path;       // open, rename (the source), unlink
  int flags = 0;          // open
  int fd = -1;            // read, write, sync, close
  long long offset = 0;   // read, write: the 0-based file offset
  std::size_t count = 0;  // read, write: the bytes asked for
};

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& real) : real_(real) {}

  // The nth call of a kind from now on fails with the errno (one fault at a time).
  void FailNth(FsCall kind, int nth, int errorNumber);
  // The nth write from now on writes only the first half of its bytes, as a disk that fills up
  // during the write does, and the next write (the rest) fails with the errno.
  void ShortWriteNth(int nth, int errorNumber);
  // From now on every faultable call fails with the given probability, with one of the errnos
  // (drawn from a generator with this seed), until ClearFault.
  void FailRandomly(double probability, unsigned seed, std::vector<int> errorNumbers);
  int RandomFaults() const { return randomFaults_; }
  void ClearFault() {
    faultKind_ = FsCall::kOther;
    faultNth_ = 0;
  }
  // Counts, bytes and trace start again; the open descriptors are kept.
  void Reset();
  // Whether calls are kept in the trace (they are counted and observed either way).
  bool keepTrace = true;
  bool FaultFired() const { return fired_; }
  // Called once, right after the fault was injected and before the call returns.
  std::function<void()> onFault;
  // Called at every traced call (all kinds but kOther) before it is made or failed.
  std::function<void(const FsCallRecord&)> onCall;

  int Calls(FsCall kind) const { return counts_[static_cast<int>(kind)]; }
  // The bytes that reads and writes through this layer moved.
  long long BytesRead() const { return bytesRead_; }
  long long BytesWritten() const { return bytesWritten_; }
  const std::vector<FsCallRecord>& Trace() const { return trace_; }
  // Descriptors opened through this layer and not closed yet.
  int OpenDescriptors() const { return static_cast<int>(open_.size()); }

  int Open(const std::string& path, int flags, mode_t mode) override;
  long ReadAt(int fd, void* buffer, std::size_t count, long long offset) override;
  long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  // PathStatus, DescriptorStatus, ReadLink, ChangePermissions, IsDirectory and
  // CurrentDirectory are counted as kOther and never failed: they give the real layer's
  // answers. ListDirectory and FreeSpace are kList calls and can fail.
  int PathStatus(const std::string& path, FileStatus& status) override;
  int DescriptorStatus(int fd, FileStatus& status) override;
  int ReadLink(const std::string& path, std::string& target) override;
  int ChangePermissions(int fd, mode_t mode) override;
  int IsDirectory(const std::string& path) override;
  int ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
  int FreeSpace(const std::string& path, unsigned long long& bytes) override;
  int CurrentDirectory(std::string& path) override;
  int MakeDirectory(const std::string& path, mode_t mode) override;
  // LinkStatus and EffectiveUser are kOther calls, never failed; SyncDirectory is a kSync
  // call on the directory's name.
  int LinkStatus(const std::string& path, FileStatus& status) override;
  int SyncDirectory(const std::string& path) override;
  unsigned EffectiveUser() override;
  // A kOther call, never failed.
  int HoldDirectoryLock(const std::string& path, FileStatus& status) override;

 private:
  // Counts the call; returns the errno to fail it with, or 0.
  int Enter(FsCall kind, std::string path = {}, int flags = 0, int fd = -1, long long offset = 0,
            std::size_t count = 0);
  // Counts the bytes of a write that went through.
  long Written(long n) {
    if (n > 0) bytesWritten_ += n;
    return n;
  }

  FileSystem& real_;
  std::array<int, kFsCallKinds> counts_{};
  long long bytesRead_ = 0;
  long long bytesWritten_ = 0;
  std::vector<FsCallRecord> trace_;
  std::set<int> open_;
  FsCall faultKind_ = FsCall::kOther;
  int faultNth_ = 0;
  int faultErrno_ = 0;
  bool fired_ = false;
  bool shortWrite_ = false;
  bool failNextWrite_ = false;
  double randomProbability_ = 0;
  std::mt19937 random_;
  std::vector<int> randomErrnos_;
  int randomFaults_ = 0;
};

// The number of descriptors this process has open (from /proc/self/fd).
int ProcessDescriptors();

}  // namespace velmorant::testing
