#include "platform/files/file.h"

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

void ThrowOpenFailure(FileSystem& fs, const std::string& path, int errorNumber, bool creating) {
  if (errorNumber == ENOENT) {
    // With O_CREAT, ENOENT can only mean a directory on the path is missing.
    if (creating || fs.IsDirectory(ParentDirectory(path)) != 0) throw Failure(code::kPathNotFound);
    throw Failure(code::kFileNotFound);
  }
  if (errorNumber == ENXIO) {
    // A named pipe without a reader, opened for writing without blocking, or a socket.
    FileStatus status;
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
  File file(fs, fd);
  if (int r = fs.DescriptorStatus(fd, file.status_); r < 0) ThrowIoFailure(-r);
  if (!Usable(file.status_.type)) ThrowUnusable(file.status_.type);
  return file;
}

namespace {

// As many links as the system itself follows in one path before it gives up (ELOOP).
constexpr int kMaxLinks = 40;
// How often a name that changes between its check and its open is checked again before the
// open is refused: only someone changing it on purpose, again and again, gets that far.
constexpr int kOpenAttempts = 16;

// The path a link's text names, read relative to the directory that holds the link.
std::string LinkTarget(const std::string& link, const std::string& text) {
  if (text[0] == '/') return text;
  const auto slash = link.find_last_of('/');
  if (slash == std::string::npos) return text;
  return link.substr(0, slash + 1) + text;
}

}  // namespace

ResolvedName ResolveOwnLinks(FileSystem& fs, const std::string& name) {
  ResolvedName result;
  result.path = name;
  for (int step = 0; step < kMaxLinks; ++step) {
    result.error = fs.LinkStatus(result.path, result.status);
    if (result.error < 0 || result.status.type != FileType::kSymbolicLink) return result;
    if (result.status.owner != fs.EffectiveUser()) throw Failure(code::kPermissionDenied);
    std::string text;
    if (int r = fs.ReadLink(result.path, text); r < 0) {
      if (r == -EINVAL || r == -ENOENT) continue;  // no link any more: look at it again
      ThrowIoFailure(-r);
    }
    // A link's text never changes: the same link (same identity) still there means the text
    // read is the text of the link whose owner was checked.
    FileStatus again;
    if (fs.LinkStatus(result.path, again) < 0 || again.identity != result.status.identity ||
        again.type != FileType::kSymbolicLink)
      continue;
    if (text.empty()) throw Failure(code::kBadFileName);
    result.path = LinkTarget(result.path, text);
  }
  throw Failure(FailureCodeForErrno(ELOOP));
}

std::optional<File> File::OpenChecked(FileSystem& fs, const std::string& name, int access,
                                      bool create, std::string* resolved) {
  if (name.empty()) throw Failure(code::kBadFileName);
  const int flags = access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const ResolvedName target = ResolveOwnLinks(fs, name);
    if (resolved) *resolved = target.path;
    if (target.error == -ENOENT) {
      if (!create) {
        if (fs.IsDirectory(ParentDirectory(target.path)) != 0) throw Failure(code::kPathNotFound);
        return std::nullopt;
      }
      // Created exclusively: a name that appeared in the meantime is checked again.
      const int fd = fs.Open(target.path, flags | O_CREAT | O_EXCL, 0666);
      if (fd == -EEXIST) continue;
      // In an existing folder only a name that names no one file (see FileSystem) cannot be
      // created so: that is a file that is not found, and none is made.
      if (fd == -ENOENT && fs.IsDirectory(ParentDirectory(target.path)) == 0)
        throw Failure(code::kFileNotFound);
      if (fd < 0) ThrowOpenFailure(fs, target.path, -fd, true);
      File file(fs, fd);
      if (int r = fs.DescriptorStatus(fd, file.status_); r < 0) ThrowIoFailure(-r);
      file.path_ = target.path;
      file.created_ = true;
      return file;
    }
    if (target.error < 0) ThrowOpenFailure(fs, target.path, -target.error, create);
    if (target.status.type == FileType::kSymbolicLink) continue;  // the chain changed meanwhile
    const int fd = fs.Open(target.path, flags, 0);
    // A link put in its place (ELOOP) or the file gone meanwhile: the name is checked again.
    if (fd == -ELOOP || fd == -ENOENT) continue;
    if (fd < 0) ThrowOpenFailure(fs, target.path, -fd, false);
    File file(fs, fd);
    if (int r = fs.DescriptorStatus(fd, file.status_); r < 0) ThrowIoFailure(-r);
    if (file.status_.identity != target.status.identity) continue;  // another file now
    if (!Usable(file.status_.type)) ThrowUnusable(file.status_.type);
    file.path_ = target.path;
    return file;
  }
  throw Failure(code::kPermissionDenied);
}

File File::OpenForChange(FileSystem& fs, const std::string& path) {
  return *OpenChecked(fs, path, O_RDWR, true, nullptr);
}

File File::OpenOrCreate(FileSystem& fs, const std::string& path) {
  return OpenForChange(fs, path);
}

File File::OpenToRead(FileSystem& fs, const std::string& path) {
  if (path.empty()) throw Failure(code::kBadFileName);
  const int fd = fs.Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  if (fd == -ENOENT && fs.IsDirectory(ParentDirectory(path)) == 0) {
    File missing(fs, -1);
    missing.status_.type = FileType::kRegular;
    missing.path_ = path;
    missing.exists_ = false;
    return missing;
  }
  if (fd < 0) ThrowOpenFailure(fs, path, -fd, false);
  File file(fs, fd);
  if (int r = fs.DescriptorStatus(fd, file.status_); r < 0) ThrowIoFailure(-r);
  if (!Usable(file.status_.type)) ThrowUnusable(file.status_.type);
  return file;
}

File File::OpenExisting(FileSystem& fs, const std::string& path, bool forWriting) {
  if (!forWriting) return Open(fs, path, O_RDONLY, false);
  std::optional<File> file = OpenChecked(fs, path, O_RDWR, false, nullptr);
  if (!file) throw Failure(code::kFileNotFound);
  return std::move(*file);
}

std::optional<File> File::OpenForWritingIfPresent(FileSystem& fs, const std::string& name,
                                                  std::string& path) {
  return OpenChecked(fs, name, O_WRONLY, false, &path);
}

void File::RemoveCreated() {
  if (!created_) return;
  FileStatus now;
  if (fs_->LinkStatus(path_, now) == 0 && now.type == FileType::kRegular &&
      now.identity == status_.identity)
    (void)fs_->Unlink(path_);
  created_ = false;
}

std::optional<File> File::CreateNew(FileSystem& fs, const std::string& path, unsigned permissions) {
  if (path.empty()) throw Failure(code::kBadFileName);
  int fd = fs.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                   static_cast<mode_t>(permissions));
  if (fd == -EEXIST) return std::nullopt;
  if (fd < 0) ThrowOpenFailure(fs, path, -fd, true);
  File file(fs, fd);
  file.status_.type = FileType::kRegular;
  return file;
}

File::File(File&& other) noexcept
    : fs_(other.fs_),
      fd_(std::exchange(other.fd_, -1)),
      status_(other.status_),
      path_(std::move(other.path_)),
      exists_(other.exists_),
      created_(std::exchange(other.created_, false)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) fs_->Close(fd_);
    fs_ = other.fs_;
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
    path_ = std::move(other.path_);
    exists_ = other.exists_;
    created_ = std::exchange(other.created_, false);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) fs_->Close(fd_);
}

void File::ReadAt(long long position, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  if (fd_ < 0) {  // a missing file opened for reading is empty
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return;
  }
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

std::size_t File::ReadSome(long long position, std::span<std::uint8_t> out) {
  if (fd_ < 0) return 0;
  const long n = fs_->ReadAt(fd_, out.data(), out.size(), position - 1);
  if (n < 0) ThrowIoFailure(static_cast<int>(-n));
  return static_cast<std::size_t>(n);
}

void File::WriteAt(long long position, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) ThrowIoFailure(EBADF);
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

bool File::ChangePermissions(unsigned permissions) {
  return fs_->ChangePermissions(fd_, static_cast<mode_t>(permissions)) == 0;
}

void File::Sync() {
  if (fd_ < 0) return;  // a missing file opened for reading holds nothing to flush
  int r = fs_->Sync(fd_);
  if (r < 0) ThrowIoFailure(-r);
}

void File::Close() {
  int fd = std::exchange(fd_, -1);
  if (fd < 0) return;
  int r = fs_->Close(fd);
  if (r < 0) ThrowIoFailure(-r);
}

namespace {

int OpenFlags(OpenMode mode) {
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
  error_ = -EBADF;
  return r;
}

}  // namespace velmorant
