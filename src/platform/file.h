#pragma once
// An open file as an RAII handle. Positions count from 1, as the program addresses its files.
// A read past the end yields zero bytes, a write past the end lengthens the file, and no
// length is ever measured. Each read or write is one call for the whole range (looping only
// on a short transfer). Every failure is raised as the failure code of its errno.
// The destructor closes the file, so unwinding after a failure closes every open file.
// No open waits: a named pipe or a device that is not ready is opened without blocking, and
// only regular files and character devices are taken (anything else is refused with 57
// "Geräte-E/A-Fehler", a directory with 75).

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

// The directory that holds a path ("." for a bare name).
std::string ParentDirectory(const std::string& path);
// Raises the failure that belongs to an errno met while opening `path`.
[[noreturn]] void ThrowOpenFailure(FileSystem& fs, const std::string& path, int errorNumber,
                                   bool creating);
// Raises the failure that belongs to an errno met while reading or writing.
[[noreturn]] void ThrowIoFailure(int errorNumber);

}  // namespace velmorant
