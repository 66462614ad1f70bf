/*
 * Wraps FileSystem descriptors in two owning handles: File turns a failed call into a Failure,
 * while RawFile hands the negated errno back. An open sets the flags, checks the result and then
 * puts the descriptor into a handle, which closes it at the latest when destroyed. An fd_ of -1
 * means that the handle owns nothing, and moves and Close() rely on it. Reads and writes pass
 * their offset with each call, so no file position is shared between them. The FileSystem is held
 * by pointer and must outlive its handles.
 */
#include "platform/file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/failure.h"

namespace velmorant {

// Works on the text alone and does not ask the system: "a/b" gives "a", "/b" gives "/" and "b"
// gives ".". A trailing slash counts as a separator, so "a/b/" gives "a/b".
std::string ParentDirectory(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

// The failure for an open file (or a path) that is neither a regular file nor a character
// device: a directory cannot be read or written as bytes, and a named pipe, a socket or a
// block device is not taken.
[[noreturn]] void ThrowUnusable(FileType type) {
  throw Failure(type == FileType::kDirectory ? code::kPathFileAccess : code::kDeviceIo);
}

bool Usable(FileType type) {
  return type == FileType::kRegular || type == FileType::kCharacterDevice;
}

}  // namespace

// Expects the positive errno, so callers negate the result first. ENOENT is split in two: reading
// "d/x" ends with 53 when d is a directory and with 76 when it is not.
void ThrowOpenFailure(FileSystem& fs, const std::string& path, int errorNumber, bool creating) {
  if (errorNumber == ENOENT) {
    // With O_CREAT, ENOENT can only mean a directory on the path is missing.
    if (creating || fs.IsDirectory(ParentDirectory(path)) != 0) throw Failure(code::kPathNotFound);
    throw Failure(code::kFileNotFound);
  }
  if (errorNumber == ENXIO) {
    // A named pipe without a reader, opened for writing without blocking, or a socket.
    FileStatus status;
    // The failed open left no descriptor, so the type is asked by path. If that query fails too,
    // or finds a character device, the general mapping below decides.
    if (fs.PathStatus(path, status) == 0 && !Usable(status.type)) ThrowUnusable(status.type);
  }
  throw Failure(FailureCodeForErrno(errorNumber));
}

void ThrowIoFailure(int errorNumber) {
  throw Failure(FailureCodeForErrno(errorNumber));
}

File File::Open(FileSystem& fs, const std::string& path, int flags, bool creating) {
  if (path.empty()) throw Failure(code::kBadFileName);
  // O_NONBLOCK makes the open of a named pipe or of a device that waits for a carrier return
  // at once. It stays set: on a regular file it changes nothing, and on a character device a
  // read or write that would wait fails instead.
  int fd = fs.Open(path, flags | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) ThrowOpenFailure(fs, path, -fd, creating);
  // The handle takes the descriptor before the checks, so a throw from either of them still closes
  // it.
  File file(fs, fd);
  // Asking the descriptor and not the path describes the file that was really opened, even if the
  // name has been given to another file since.
  if (int r = fs.DescriptorStatus(fd, file.status_); r < 0) ThrowIoFailure(-r);
  if (!Usable(file.status_.type)) ThrowUnusable(file.status_.type);
  return file;
}

File File::OpenOrCreate(FileSystem& fs, const std::string& path) {
  return Open(fs, path, O_RDWR | O_CREAT, true);
}

File File::OpenExisting(FileSystem& fs, const std::string& path, bool forWriting) {
  return Open(fs, path, forWriting ? O_RDWR : O_RDONLY, false);
}

File File::OpenForWriting(FileSystem& fs, const std::string& path) {
  // Write access alone is requested, so a file the user may write but not read can be opened as
  // well.
  return Open(fs, path, O_WRONLY, false);
}

std::optional<File> File::CreateNew(FileSystem& fs, const std::string& path, unsigned permissions) {
  if (path.empty()) throw Failure(code::kBadFileName);
  // O_EXCL makes the test for the name and the creation one step, so two programs cannot both
  // believe they created the file. The process umask may still remove bits from the permissions.
  int fd = fs.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                   static_cast<mode_t>(permissions));
  if (fd == -EEXIST) return std::nullopt;
  if (fd < 0) ThrowOpenFailure(fs, path, -fd, true);
  File file(fs, fd);
  // A successful O_EXCL open has just made a regular file, so no status call is spent on it.
  file.status_.type = FileType::kRegular;
  return file;
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
File::File(File&& other) noexcept
    : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)), status_(other.status_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed first, or its descriptor would be lost; a failure of that
    // close is not reported.
    if (fd_ >= 0) fs_->Close(fd_);
    fs_ = other.fs_;
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) fs_->Close(fd_);
}

// Position 1 is offset 0. With a file of 10 bytes, reading 4 bytes at position 9 starts at offset
// 8, gets 2 bytes, then meets the end and fills the last 2 with zero.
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

// Unlike ReadAt it neither loops nor fills with zeros; the caller moves its position on by the
// result.
std::size_t File::ReadSome(long long position, std::span<std::uint8_t> out) {
  const long n = fs_->ReadAt(fd_, out.data(), out.size(), position - 1);
  if (n < 0) ThrowIoFailure(static_cast<int>(-n));
  return static_cast<std::size_t>(n);
}

void File::WriteAt(long long position, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  long long offset = position - 1;
  while (done < bytes.size()) {
    long n = fs_->WriteAt(fd_, bytes.data() + done, bytes.size() - done,
                          offset + static_cast<long long>(done));
    if (n < 0) ThrowIoFailure(static_cast<int>(-n));
    // A write without progress would repeat this loop forever, so it is treated as a full disk.
    // Bytes written in earlier rounds stay in the file.
    if (n == 0) ThrowIoFailure(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
}

bool File::ChangePermissions(unsigned permissions) {
  return fs_->ChangePermissions(fd_, static_cast<mode_t>(permissions)) == 0;
}

void File::Sync() {
  int r = fs_->Sync(fd_);
  if (r < 0) ThrowIoFailure(-r);
}

void File::Close() {
  // The descriptor is given up before the close, so after a throw the destructor does not close
  // the same number again, and a second Close() does nothing.
  int fd = std::exchange(fd_, -1);
  if (fd < 0) return;
  int r = fs_->Close(fd);
  if (r < 0) ThrowIoFailure(-r);
}

namespace {

int OpenFlags(OpenMode mode) {
  // O_NOFOLLOW makes the open fail on a symbolic link in the last part of the name; O_NOCTTY keeps
  // a terminal from becoming the controlling one.
  const int always = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  switch (mode) {
    case OpenMode::kRead:
      return always | O_RDONLY;
    case OpenMode::kReadWrite:
      return always | O_RDWR;
    case OpenMode::kReadWriteCreate:
      return always | O_RDWR | O_CREAT;
    case OpenMode::kCreateNew:
      return always | O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kDirectory:
      return always | O_RDONLY | O_DIRECTORY;
  }
  return always | O_RDONLY;
}

}  // namespace

// The type is not checked here as it is in File::Open, so a caller that needs a regular file has
// to ask Status(). On failure fs_ stays null, which is why the other methods test fd_ before using
// it.
RawFile RawFile::Open(FileSystem& fs, const std::string& path, OpenMode mode,
                      unsigned permissions) {
  RawFile file;
  const int fd = path.empty() ? -ENOENT : fs.Open(path, OpenFlags(mode), permissions);
  if (fd < 0) {
    file.error_ = fd;
    return file;
  }
  file.fs_ = &fs;
  file.fd_ = fd;
  file.error_ = 0;
  return file;
}

// The source keeps its error_ value, so after a move IsOpen(), not Error(), tells whether it holds
// a file.
RawFile::RawFile(RawFile&& other) noexcept
    : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

RawFile& RawFile::operator=(RawFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) fs_->Close(fd_);
    fs_ = other.fs_;
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

RawFile::~RawFile() {
  if (fd_ >= 0) fs_->Close(fd_);
}

int RawFile::Status(FileStatus& status) {
  return fd_ < 0 ? -EBADF : fs_->DescriptorStatus(fd_, status);
}

// There is no zero fill: 4 bytes asked at offset 8 of a 10-byte file return 2. An error after a
// partial read returns the error and drops the count.
long RawFile::ReadAt(long long offset, std::span<std::uint8_t> out) {
  if (fd_ < 0) return -EBADF;
  std::size_t done = 0;
  while (done < out.size()) {
    const long n = fs_->ReadAt(fd_, out.data() + done, out.size() - done,
                               offset + static_cast<long long>(done));
    if (n < 0) return n;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

// An error may come after part of the bytes has been written, and the result does not say how
// many.
int RawFile::WriteAll(long long offset, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return -EBADF;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long n = fs_->WriteAt(fd_, bytes.data() + done, bytes.size() - done,
                                offset + static_cast<long long>(done));
    if (n < 0) return static_cast<int>(n);
    if (n == 0) return -ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int RawFile::Sync() {
  return fd_ < 0 ? -EBADF : fs_->Sync(fd_);
}

int RawFile::Close() {
  if (fd_ < 0) return 0;
  const int r = fs_->Close(std::exchange(fd_, -1));
  // Set even when the close succeeded, so Error() stops reporting an open file.
  error_ = -EBADF;
  return r;
}

}  // namespace velmorant
