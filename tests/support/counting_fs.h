/*
 * Passes file calls on to the system's layer and adds them up, so that a run's file traffic can be
 * measured. Calls are counted before they are made, so failed ones count too. Calls that are not
 * overridden here go through uncounted. Reset sets all the figures to zero between two
 * measurements.
 */
#pragma once
// The system's file layer, counting every call that reaches it (figures and benchmarks).

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace velmorant::testing {

class CountingFileSystem : public PosixFileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    ++opens;
    return PosixFileSystem::Open(path, flags, mode);
  }
  long ReadAt(int fd, void* buffer, std::size_t count, long long offset) override {
    ++reads;
    long n = PosixFileSystem::ReadAt(fd, buffer, count, offset);
    // A failed call returns a negative number, which must not lower the byte total; a short read
    // adds only what it delivered.
    if (n > 0) bytesRead += n;
    return n;
  }
  long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) override {
    ++writes;
    long n = PosixFileSystem::WriteAt(fd, buffer, count, offset);
    if (n > 0) bytesWritten += n;
    return n;
  }
  int Sync(int fd) override {
    ++syncs;
    return PosixFileSystem::Sync(fd);
  }
  int Close(int fd) override {
    ++closes;
    return PosixFileSystem::Close(fd);
  }
  int ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
    // Directory listings, free space and current directory queries share one counter.
    ++other;
    return PosixFileSystem::ListDirectory(path, entries);
  }
  int FreeSpace(const std::string& path, unsigned long long& bytes) override {
    ++other;
    return PosixFileSystem::FreeSpace(path, bytes);
  }
  int CurrentDirectory(std::string& path) override {
    ++other;
    return PosixFileSystem::CurrentDirectory(path);
  }
  void Reset() { opens = reads = writes = syncs = closes = other = bytesRead = bytesWritten = 0; }

  long long opens = 0, reads = 0, writes = 0, syncs = 0, closes = 0, other = 0;
  long long bytesRead = 0, bytesWritten = 0;
};

}  // namespace velmorant::testing
