/*
 * Carries out the file operations with POSIX calls and returns failures as negated errno values.
 * Paths from the program are converted from CP850 to the system's codeset before a call, and names
 * read from the system are converted back. A path that cannot be converted gives -EILSEQ without
 * the system being asked. Calls on a descriptor need no conversion. Between calls the object keeps
 * the converter and the directory locks, whose descriptors stay open until it is destroyed.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

#include "platform/codeset.h"

namespace velmorant {

namespace {
// Has to be called directly after the system call, since a later call may change errno.
int Result(int r) {
  return r < 0 ? -errno : r;
}
}  // namespace

PosixFileSystem::PosixFileSystem() : PosixFileSystem(EnvironmentCodeset()) {}

PosixFileSystem::PosixFileSystem(const std::string& codeset)
    : codeset_(std::make_unique<Codeset>(codeset)) {}

PosixFileSystem::~PosixFileSystem() {
  // Closing a descriptor gives up the lock taken on it, so the directory locks last as long as
  // this object.
  for (const HeldLock& lock : locks_) ::close(lock.fd);
}

std::optional<std::string> PosixFileSystem::SystemName(const std::string& name) {
  return codeset_->FromCp850(name);
}

// The conversion can be inexact, and such a name no longer leads back to the file. A caller that
// goes on to use the name as a path passes exact and checks it, as ReadLink does.
std::string PosixFileSystem::ProgramName(const std::string& systemName, bool* exact) {
  return codeset_->ToCp850(systemName, '?', exact);
}

int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from being inherited by programs started later. A signal that
    // interrupts the open is no failure, so the call is repeated.
    fd = ::open(name->c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return Result(fd);
}

long PosixFileSystem::ReadAt(int fd, void* buffer, std::size_t count, long long offset) {
  ssize_t n;
  do {
    // pread leaves the descriptor's own position alone and may deliver fewer bytes than asked; the
    // loops in File and RawFile ask for the rest.
    n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : static_cast<long>(n);
}

long PosixFileSystem::WriteAt(int fd, const void* buffer, std::size_t count, long long offset) {
  ssize_t n;
  do {
    n = ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : static_cast<long>(n);
}

int PosixFileSystem::Sync(int fd) {
  int r;
  do {
    // fdatasync also writes what is needed to read the data back, such as a new length, but may
    // leave out the file times.
    r = ::fdatasync(fd);
  } while (r < 0 && errno == EINTR);
  // Files on which syncing means nothing (a character device such as /dev/null) report EINVAL.
  if (r < 0 && errno == EINVAL) return 0;
  return Result(r);
}

int PosixFileSystem::Close(int fd) {
  int r = ::close(fd);
  // After EINTR the descriptor is gone on Linux; retrying could close another file.
  if (r < 0 && errno == EINTR) return 0;
  return Result(r);
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::optional<std::string> source = SystemName(from);
  const std::optional<std::string> target = SystemName(to);
  if (!source || !target) return -EILSEQ;
  // An existing target is replaced in one step, so its name is never missing in between. Both
  // paths must lie on the same file system, or the result is -EXDEV.
  return Result(::rename(source->c_str(), target->c_str()));
}

int PosixFileSystem::Unlink(const std::string& path) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  return Result(::unlink(name->c_str()));
}

namespace {
void Describe(const struct stat& st, FileStatus& status) {
  // stat follows links, so kSymbolicLink comes from LinkStatus, which uses lstat.
  status.type = S_ISREG(st.st_mode)   ? FileType::kRegular
                : S_ISDIR(st.st_mode) ? FileType::kDirectory
                : S_ISCHR(st.st_mode) ? FileType::kCharacterDevice
                : S_ISLNK(st.st_mode) ? FileType::kSymbolicLink
                                      : FileType::kOther;
  // The mask drops the file type and keeps the permission bits together with set-user-ID,
  // set-group-ID and sticky.
  status.permissions = static_cast<unsigned>(st.st_mode & 07777);
  // An inode number is unique only within one file system, so the device belongs to the identity.
  status.identity.device = static_cast<std::uint64_t>(st.st_dev);
  status.identity.inode = static_cast<std::uint64_t>(st.st_ino);
  status.size = static_cast<long long>(st.st_size);
  status.owner = static_cast<unsigned>(st.st_uid);
  status.linkCount = static_cast<unsigned>(st.st_nlink);
}
}  // namespace

int PosixFileSystem::PathStatus(const std::string& path, FileStatus& status) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  struct stat st {};
  if (::stat(name->c_str(), &st) < 0) return -errno;
  Describe(st, status);
  return 0;
}

int PosixFileSystem::DescriptorStatus(int fd, FileStatus& status) {
  struct stat st {};
  if (::fstat(fd, &st) < 0) return -errno;
  Describe(st, status);
  return 0;
}

int PosixFileSystem::ReadLink(const std::string& path, std::string& target) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  std::string buffer(256, '\0');
  while (true) {
    ssize_t n = ::readlink(name->c_str(), buffer.data(), buffer.size());
    if (n < 0) return -errno;
    // readlink does not say when it cuts the text, so only a result shorter than the buffer is
    // known to be whole. A target of 256 bytes fills the first buffer, is read again into 512 and
    // is then accepted.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      bool exact = true;
      std::string text = ProgramName(buffer, &exact);
      // An inexact text would name a different file, so it is refused and the caller's target
      // stays unchanged.
      if (!exact) return -EILSEQ;
      target = std::move(text);
      return 0;
    }
    buffer.resize(buffer.size() * 2);  // the text may have been cut: read it again
  }
}

int PosixFileSystem::ChangePermissions(int fd, mode_t mode) {
  return Result(::fchmod(fd, mode));
}

int PosixFileSystem::IsDirectory(const std::string& path) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  struct stat st {};
  if (::stat(name->c_str(), &st) < 0) return -errno;
  // Yes is 0 here, so callers compare with 0 and do not use the result as a bool.
  return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

int PosixFileSystem::ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
  const std::optional<std::string> directory = SystemName(path);
  if (!directory) return -EILSEQ;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory->c_str()), ::closedir);
  if (!dir) return -errno;
  entries.clear();
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // is cleared beforehand. It is cleared again after each stored entry because the stat below may
  // have set it.
  errno = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDirectory = entry->d_type == DT_DIR;
    // Some file systems report no type, and for a link the type says nothing about its target, so
    // both cases ask stat. A link whose target is missing counts as no directory.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st {};
      const std::string full = directory->empty() ? name : *directory + "/" + name;
      isDirectory = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(DirectoryEntry{ProgramName(name), isDirectory});
    errno = 0;
  }
  return errno ? -errno : 0;
}

int PosixFileSystem::FreeSpace(const std::string& path, unsigned long long& bytes) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  struct statvfs vfs {};
  if (::statvfs(name->c_str(), &vfs) < 0) return -errno;
  // f_bavail leaves out blocks reserved for the superuser, and it counts in units of f_frsize:
  // 1000 blocks of 4096 bytes give 4096000. The cast comes first so that the product is formed in
  // the wide type.
  bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  return 0;
}

int PosixFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  // The umask may remove bits from the mode, and a name that already exists gives -EEXIST.
  return Result(::mkdir(name->c_str(), mode));
}

int PosixFileSystem::LinkStatus(const std::string& path, FileStatus& status) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  struct stat st {};
  int r;
  do {
    // lstat describes a link itself, where PathStatus describes what it points to.
    r = ::lstat(name->c_str(), &st);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -errno;
  Describe(st, status);
  return 0;
}

// A created, renamed or removed name is recorded in its directory, and syncing the file alone does
// not ensure that this record reaches the disk.
int PosixFileSystem::SyncDirectory(const std::string& path) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  int fd;
  do {
    fd = ::open(name->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  int r;
  do {
    r = ::fsync(fd);
  } while (r < 0 && errno == EINTR);
  // The error is saved before the close, which could overwrite errno.
  const int error = r < 0 ? -errno : 0;
  ::close(fd);
  return error;
}

unsigned PosixFileSystem::EffectiveUser() {
  return static_cast<unsigned>(::geteuid());
}

// Takes an exclusive lock without waiting; if another process holds it, the result is
// -EWOULDBLOCK. There is no release call: a lock ends with this object.
int PosixFileSystem::HoldDirectoryLock(const std::string& path, FileStatus& status) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return -EILSEQ;
  int fd;
  do {
    fd = ::open(name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  if (const int r = DescriptorStatus(fd, status); r < 0) {
    ::close(fd);
    return r;
  }
  // A flock belongs to one open of the directory, so a second open here would collide with the
  // lock already held. "a" and "./a" share device and inode, so the second request finds the first
  // lock and succeeds with the status stored then.
  for (const HeldLock& lock : locks_) {
    if (lock.status.identity == status.identity) {
      ::close(fd);
      status = lock.status;
      return 0;
    }
  }
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    const int e = errno;
    ::close(fd);
    return -e;
  }
  // From here the list owns the descriptor; the returns before this closed it themselves.
  locks_.push_back({fd, status});
  return 0;
}

int PosixFileSystem::CurrentDirectory(std::string& path) {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return -errno;
  // The converted path may be inexact. Drives::ResolvePattern uses it for the path it shows and
  // lists "." when the pattern names no directory.
  path = ProgramName(buffer);
  return 0;
}

}  // namespace velmorant
