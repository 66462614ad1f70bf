#pragma once
// An open file as an RAII handle. Positions count from 1, as the program addresses its files.
// A read past the end yields zero bytes, a write past the end lengthens the file, and no
// length is ever measured. Each read or write is one call for the whole range (looping only
// on a short transfer). Every failure is raised as the failure code of its errno.
// The destructor closes the file, so unwinding after a failure closes every open file.
// No open waits: a named pipe or a device that is not ready is opened without blocking, and
// only regular files and character devices are taken (anything else is refused with 57
// "Geräte-E/A-Fehler", a directory with 75).

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/file_system.h"

namespace velmorant {

class File {
 public:
  // For byte access: opens for reading and writing; a missing file is created empty.
  static File OpenOrCreate(FileSystem& fs, const std::string& path);
  // Opens a file that must exist (53 "Datei nicht gefunden" when it does not).
  static File OpenExisting(FileSystem& fs, const std::string& path, bool forWriting);
  // Opens an existing file for writing without emptying it.
  static File OpenForWriting(FileSystem& fs, const std::string& path);
  // Creates a file that does not exist yet, for writing, with the given permissions. Nothing
  // under the name is followed or reused: when the name exists (a file, a symbolic link, ...)
  // the result is empty.
  static std::optional<File> CreateNew(FileSystem& fs, const std::string& path,
                                       unsigned permissions = 0666);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  void ReadAt(long long position, std::span<std::uint8_t> out);
  // Reads what the file holds of the range in one call, for reading a file piece by piece
  // without knowing its length: the number of bytes read, which may be fewer than asked for,
  // and 0 only at the end of the file. Nothing past them is touched.
  std::size_t ReadSome(long long position, std::span<std::uint8_t> out);
  void WriteAt(long long position, std::span<const std::uint8_t> bytes);
  // Flushes the written data to the disk.
  void Sync();
  // Closes and reports a failure of the close; the destructor closes silently.
  void Close();
  // Gives the file these permission bits; false when the file system keeps none (a medium
  // without Unix permissions) or refuses.
  bool ChangePermissions(unsigned permissions);
  // What the file was when it was opened (a created file: a regular file, no bits known).
  const FileStatus& Status() const { return status_; }

 private:
  File(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  // Opens with the flags and without blocking; refuses what is no regular file or device.
  static File Open(FileSystem& fs, const std::string& path, int flags, bool creating);
  FileSystem* fs_;
  int fd_;
  FileStatus status_;
};

// An open file whose calls give their errno results back instead of raising them, for the
// journal, which goes on without undo whatever fails: each call returns 0 (or a byte count) or
// -errno. Offsets count from 0, as in the journal's own file. It is opened by one of the named
// modes (never through a symbolic link in the name's last part) and closed by its destructor.
class RawFile {
 public:
  RawFile() = default;
  // The open's result is Error(): 0 when the file is open.
  static RawFile Open(FileSystem& fs, const std::string& path, OpenMode mode,
                      unsigned permissions = 0600);
  RawFile(RawFile&& other) noexcept;
  RawFile& operator=(RawFile&& other) noexcept;
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  ~RawFile();

  bool IsOpen() const { return fd_ >= 0; }
  int Error() const { return error_; }
  int Status(FileStatus& status);
  // Reads up to out.size() bytes, on until the end of the file: the number read, or -errno.
  long ReadAt(long long offset, std::span<std::uint8_t> out);
  // Writes every byte (a write that makes no progress is -ENOSPC).
  int WriteAll(long long offset, std::span<const std::uint8_t> bytes);
  int Sync();
  int Close();

 private:
  FileSystem* fs_ = nullptr;
  int fd_ = -1;
  int error_ = -EBADF;
};

// The directory that holds a path ("." for a bare name).
std::string ParentDirectory(const std::string& path);
// Raises the failure that belongs to an errno met while opening `path`.
[[noreturn]] void ThrowOpenFailure(FileSystem& fs, const std::string& path, int errorNumber,
                                   bool creating);
// Raises the failure that belongs to an errno met while reading or writing.
[[noreturn]] void ThrowIoFailure(int errorNumber);

}  // namespace velmorant
