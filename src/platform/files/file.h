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

#include "platform/files/file_system.h"

namespace velmorant {

// Every open for writing follows a symbolic link only when it belongs to the effective user:
// another user's link (planted in a shared folder, say) is refused with 70 "Zugriff nicht
// gestattet" before anything is opened or created. The end of the links is then opened without
// following a link (O_NOFOLLOW) and what was opened is compared with what was checked, so a
// link swapped in between the check and the open is never written through.
class File {
 public:
  // For changing a file in place (a memory file, a single-sound file): opens for reading and
  // writing; a missing file is created empty (Created() tells).
  static File OpenForChange(FileSystem& fs, const std::string& path);
  // The same as OpenForChange.
  static File OpenOrCreate(FileSystem& fs, const std::string& path);
  // For reading only: a name that does not exist reads as an empty file (Exists() is false)
  // and nothing is created; a missing folder on the path is 76.
  static File OpenToRead(FileSystem& fs, const std::string& path);
  // Opens a file that must exist (53 "Datei nicht gefunden" when it does not).
  static File OpenExisting(FileSystem& fs, const std::string& path, bool forWriting);
  // Opens a file that may not exist yet for writing without emptying it: nullopt when it does
  // not. Either way `path` is set to the name of the file itself (the end of the user's links).
  static std::optional<File> OpenForWritingIfPresent(FileSystem& fs, const std::string& name,
                                                     std::string& path);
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
  // False for a missing file opened by OpenToRead (it reads as empty).
  bool Exists() const { return exists_; }
  // Whether the open created the file.
  bool Created() const { return created_; }
  // Removes the file this handle created while its name still stands for it, after a write
  // that failed; a file that was there before is never removed.
  void RemoveCreated();

 private:
  File(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  // Opens with the flags and without blocking; refuses what is no regular file or device.
  static File Open(FileSystem& fs, const std::string& path, int flags, bool creating);
  // Opens for writing (the access flags given) through the user's own links only; nullopt
  // for a missing file unless `create`.
  static std::optional<File> OpenChecked(FileSystem& fs, const std::string& name, int access,
                                         bool create, std::string* resolved);
  FileSystem* fs_;
  int fd_;
  FileStatus status_;
  std::string path_;  // the name opened, for RemoveCreated
  bool exists_ = true;
  bool created_ = false;
};

// The name a file name stands for when written: the name itself, or for a symbolic link of
// the effective user the end of its chain of links (which need not exist yet). Another user's
// link is refused with 70. `status` is what the result names (lstat), or `error` the -errno.
struct ResolvedName {
  std::string path;
  int error = 0;
  FileStatus status;
};
ResolvedName ResolveOwnLinks(FileSystem& fs, const std::string& name);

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
