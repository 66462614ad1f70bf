/*
 * Carries out the file operations of the program as POSIX calls and translates names on the way. A
 * path coming in is code page 850 and goes through SystemName, which yields the bytes the system
 * knows or a negative errno that ends the call before the file is touched. Names going out
 * (listings, link texts, the current directory) go back through ProgramName. Failures come back as
 * -errno and are never thrown here as a Failure, so callers test for a result below zero. The one
 * state that builds up between calls is locks_, the directory locks kept until the object is
 * destroyed.
 */
#include "platform/files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/codeset.h"

namespace velmorant {

namespace {

// Must be applied straight after the system call, while errno still belongs to it: a failed open
// with ENOENT (2 on Linux) becomes -2, while a descriptor or 0 passes through.
int Result(int r) {
  return r < 0 ? -errno : r;
}

// Runs a system call again for as long as a signal interrupts it (EINTR), so that a signal
// that arrives during a call never turns into a failure of the call.
template <typename Call>
auto Retried(Call call) {
  // The result type is that of the call, so a pread keeps its ssize_t. The test for r < 0 does not
  // suit calls that return a pointer, which is why opendir has a loop of its own in ListDirectory.
  decltype(call()) r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

PosixFileSystem::PosixFileSystem() : PosixFileSystem(EnvironmentCodeset()) {}

PosixFileSystem::PosixFileSystem(const std::string& codeset)
    : codeset_(std::make_unique<Codeset>(codeset)) {}

PosixFileSystem::~PosixFileSystem() {
  // Closing the descriptor is what gives up the lock. Descriptors handed out by Open are not
  // recorded here and stay the caller's to close.
  for (const HeldLock& lock : locks_) ::close(lock.fd);
}

// A name that cannot be converted is refused with -EILSEQ, so no file is reached under a mangled
// name. Only a name containing kStandIn, under a known codeset, costs the extra folder search.
int PosixFileSystem::SystemName(const std::string& name, std::string& systemName) {
  std::optional<std::string> bytes = codeset_->FromCp850(name);
  if (!bytes) return -EILSEQ;
  systemName = std::move(*bytes);
  if (!codeset_->Known() || name.find(kStandIn) == std::string::npos) return 0;
  return ResolveStandIns(systemName);
}

// A listed name shows kStandIn for each byte that has no code-page-850 form, so a typed name
// with it is matched against the listing of its folder, one part of the path at a time: the
// part names the one entry whose listed name it equals. With none or several such entries
// the name names no file (-ENOENT), and a file of the typed name is never made.
int PosixFileSystem::ResolveStandIns(std::string& systemPath) {
  std::string resolved;
  std::size_t start = 0;
  while (start <= systemPath.size()) {
    std::size_t slash = systemPath.find('/', start);
    if (slash == std::string::npos) slash = systemPath.size();
    const std::string part = systemPath.substr(start, slash - start);
    if (part.find(kStandIn) == std::string::npos) {
      resolved += part;
    } else {
      const std::string folder = resolved.empty() ? "." : resolved;
      std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
      if (!dir) return -errno;
      // Both sides are compared in their listed form, since the typed part has lost the original
      // byte and could never equal the entry's own bytes.
      const std::string wanted = ProgramName(part);
      int matches = 0;
      std::string match;
      while (true) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
          if (errno == EINTR) continue;
          if (errno != 0) return -errno;
          break;
        }
        if (ProgramName(entry->d_name) == wanted) {
          // The search goes on after a hit, because a second entry with the same listed name makes
          // the part ambiguous.
          ++matches;
          match = entry->d_name;
        }
      }
      if (matches != 1) return -ENOENT;
      resolved += match;
    }
    if (slash == systemPath.size()) break;
    resolved += '/';
    start = slash + 1;
  }
  // The caller's path is replaced only once every part has been resolved.
  systemPath = std::move(resolved);
  return 0;
}

// `exact`, when given, lets the caller learn whether the conversion lost anything; ReadLink relies
// on it.
std::string PosixFileSystem::ProgramName(const std::string& systemName, bool* exact) {
  return codeset_->ToCp850(systemName, kStandIn, exact);
}

int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  // O_CLOEXEC is added to whatever flags the caller passes, so a program started by exec does not
  // inherit the descriptor. The mode matters only when the flags create a file, and the umask is
  // applied to it.
  return Result(Retried([&] { return ::open(name.c_str(), flags | O_CLOEXEC, mode); }));
}

// pread takes its own offset (counted from 0) and leaves the descriptor's position alone. It may
// return fewer bytes than asked for, and 0 at the end of the file, so a caller needing the full
// range has to loop.
long PosixFileSystem::ReadAt(int fd, void* buffer, std::size_t count, long long offset) {
  const ssize_t n = Retried([&] { return ::pread(fd, buffer, count, static_cast<off_t>(offset)); });
  return n < 0 ? -errno : static_cast<long>(n);
}

// May write only part of the bytes; the count returned tells the caller where to go on.
long PosixFileSystem::WriteAt(int fd, const void* buffer, std::size_t count, long long offset) {
  const ssize_t n =
      Retried([&] { return ::pwrite(fd, buffer, count, static_cast<off_t>(offset)); });
  return n < 0 ? -errno : static_cast<long>(n);
}

int PosixFileSystem::Sync(int fd) {
  // fdatasync flushes the data and the metadata needed to read it back, such as a new length, but
  // not necessarily the timestamps.
  const int r = Retried([&] { return ::fdatasync(fd); });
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

// Both names are converted before anything is renamed. An existing target file is replaced in one
// step. A target containing kStandIn has to match an existing entry under a known codeset,
// otherwise the result is -ENOENT.
int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  std::string source, target;
  if (int r = SystemName(from, source); r < 0) return r;
  if (int r = SystemName(to, target); r < 0) return r;
  return Result(Retried([&] { return ::rename(source.c_str(), target.c_str()); }));
}

// Removes the name itself: for a symbolic link the link goes and its target stays.
int PosixFileSystem::Unlink(const std::string& path) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  return Result(Retried([&] { return ::unlink(name.c_str()); }));
}

namespace {
// Shared by the stat variants, so their results can be compared field by field. kSymbolicLink can
// only come from a call that does not follow links.
void Describe(const struct stat& st, FileStatus& status) {
  status.type = S_ISREG(st.st_mode)   ? FileType::kRegular
                : S_ISDIR(st.st_mode) ? FileType::kDirectory
                : S_ISCHR(st.st_mode) ? FileType::kCharacterDevice
                : S_ISLNK(st.st_mode) ? FileType::kSymbolicLink
                                      : FileType::kOther;
  // Drops the file type bits and keeps the permissions with set-user-ID, set-group-ID and sticky:
  // 0100644 becomes 0644.
  status.permissions = static_cast<unsigned>(st.st_mode & 07777);
  status.identity.device = static_cast<std::uint64_t>(st.st_dev);
  status.identity.inode = static_cast<std::uint64_t>(st.st_ino);
  status.size = static_cast<long long>(st.st_size);
  status.owner = static_cast<unsigned>(st.st_uid);
  status.linkCount = static_cast<unsigned>(st.st_nlink);
}
}  // namespace

// Follows symbolic links and so describes what the path leads to; LinkStatus describes the link
// itself. On failure `status` is left as it was.
int PosixFileSystem::PathStatus(const std::string& path, FileStatus& status) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  struct stat st {};
  if (Retried([&] { return ::stat(name.c_str(), &st); }) < 0) return -errno;
  Describe(st, status);
  return 0;
}

int PosixFileSystem::DescriptorStatus(int fd, FileStatus& status) {
  struct stat st {};
  if (Retried([&] { return ::fstat(fd, &st); }) < 0) return -errno;
  Describe(st, status);
  return 0;
}

int PosixFileSystem::ReadLink(const std::string& path, std::string& target) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t n =
        Retried([&] { return ::readlink(name.c_str(), buffer.data(), buffer.size()); });
    if (n < 0) return -errno;
    // readlink cuts a long text without an error, so only a result shorter than the buffer is
    // known to be complete: 255 bytes are accepted at once, 256 fill the buffer and are read again
    // with 512.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      bool exact = true;
      std::string text = ProgramName(buffer, &exact);
      if (!exact) return -EILSEQ;
      target = std::move(text);
      return 0;
    }
    buffer.resize(buffer.size() * 2);  // the text may have been cut: read it again
  }
}

int PosixFileSystem::ChangePermissions(int fd, mode_t mode) {
  return Result(Retried([&] { return ::fchmod(fd, mode); }));
}

// Not a boolean: 0 means yes, and a negative errno means no or could not tell. A link to a
// directory counts as one.
int PosixFileSystem::IsDirectory(const std::string& path) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  struct stat st {};
  if (Retried([&] { return ::stat(name.c_str(), &st); }) < 0) return -errno;
  return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

int PosixFileSystem::ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
  std::string directory;
  if (int r = SystemName(path, directory); r < 0) return r;
  DIR* opened;
  do {
    opened = ::opendir(directory.c_str());
  } while (!opened && errno == EINTR);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
  if (!dir) return -errno;
  // The old contents go only once the folder is open. An error later in the reading leaves the
  // entries gathered so far in the vector.
  entries.clear();
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      // An interrupted read of the folder (getdents64) is asked again from where it stopped.
      if (errno == EINTR) continue;
      return errno ? -errno : 0;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDirectory = entry->d_type == DT_DIR;
    // Some file systems do not report a type, and a link has to be followed to see whether it
    // leads to a directory. A link that leads nowhere is listed as not a directory.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st {};
      const std::string full = directory.empty() ? name : directory + "/" + name;
      isDirectory = Retried([&] { return ::stat(full.c_str(), &st); }) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(DirectoryEntry{ProgramName(name), isDirectory});
  }
}

int PosixFileSystem::FreeSpace(const std::string& path, unsigned long long& bytes) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  struct statvfs vfs {};
  if (Retried([&] { return ::statvfs(name.c_str(), &vfs); }) < 0) return -errno;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000. The cast comes first so that the product is computed in the wide type.
  bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  return 0;
}

int PosixFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  return Result(Retried([&] { return ::mkdir(name.c_str(), mode); }));
}

int PosixFileSystem::LinkStatus(const std::string& path, FileStatus& status) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  struct stat st {};
  if (Retried([&] { return ::lstat(name.c_str(), &st); }) < 0) return -errno;
  Describe(st, status);
  return 0;
}

// Flushes the directory itself, which is what makes a file created, renamed or removed in it last
// through a crash; syncing the file alone does not cover its name.
int PosixFileSystem::SyncDirectory(const std::string& path) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  const int fd = Retried(
      [&] { return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW); });
  if (fd < 0) return -errno;
  // The errno is taken before the close, which could overwrite it.
  const int error = Retried([&] { return ::fsync(fd); }) < 0 ? -errno : 0;
  ::close(fd);
  return error;
}

unsigned PosixFileSystem::EffectiveUser() {
  return static_cast<unsigned>(::geteuid());
}

// Takes an exclusive lock without waiting; when another holder has it, the result is -EWOULDBLOCK.
// On success the descriptor stays open in locks_, since the lock lasts only as long as it does.
int PosixFileSystem::HoldDirectoryLock(const std::string& path, FileStatus& status) {
  std::string name;
  if (int r = SystemName(path, name); r < 0) return r;
  const int fd = Retried(
      [&] { return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) return -errno;
  if (const int r = DescriptorStatus(fd, status); r < 0) {
    ::close(fd);
    return r;
  }
  // flock ties a lock to the open that took it, so locking the same directory through this second
  // descriptor would clash with our own lock. A directory already held therefore counts as
  // success, with the status recorded when it was first locked.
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
  locks_.push_back({fd, status});
  return 0;
}

int PosixFileSystem::CurrentDirectory(std::string& path) {
  // A path that does not fit in PATH_MAX bytes fails with -ERANGE.
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return -errno;
  path = ProgramName(buffer);
  return 0;
}

// The general form for any FileSystem: one LinkStatus per listed name. An entry whose status
// cannot be had, for instance because it was removed meanwhile, is left out without failing the
// listing.
int FileSystem::ListDirectoryItems(const std::string& path, std::vector<DirectoryItem>& items) {
  std::vector<DirectoryEntry> entries;
  if (const int r = ListDirectory(path, entries); r < 0) return r;
  items.clear();
  const std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
  for (DirectoryEntry& entry : entries) {
    DirectoryItem item{std::move(entry.name), {}};
    if (LinkStatus(prefix + item.name, item.status) == 0) items.push_back(std::move(item));
  }
  return 0;
}

int PosixFileSystem::ListDirectoryItems(const std::string& path,
                                        std::vector<DirectoryItem>& items) {
  std::string directory;
  if (int r = SystemName(path, directory); r < 0) return r;
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  // From here a successful fdopendir owns fd and closedir closes it; only when it fails is the
  // close still ours. fd stays usable for fstatat as long as dir lives.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    const int error = -errno;
    ::close(fd);
    return error;
  }
  items.clear();
  errno = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      errno = 0;
      continue;
    }
    struct stat st {};
    int r;
    do {
      r = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW);
    } while (r < 0 && errno == EINTR);
    if (r == 0) {
      DirectoryItem item{ProgramName(std::string(name)), {}};
      Describe(st, item.status);
      items.push_back(std::move(item));
    }
    // A failed fstatat leaves errno set, and without this reset the end of the folder would be
    // reported as an error.
    errno = 0;
  }
  return errno ? -errno : 0;
}

}  // namespace velmorant
