#pragma once
// The operating system's file calls behind one narrow interface, so that tests can count open
// descriptors and make any call fail. Every call returns what the system call returns, with a
// failure given as the negated errno (-ENOSPC, ...). Nothing here throws; see file.h for the
// handles the program uses.
//
// Names on this side of the interface are the program's: code-page-850 bytes, as typed or as
// stored in a setup file. The system's file names are bytes in the codeset of the user's
// locale; PosixFileSystem converts at each system call (see codeset.h).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmorant {

struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
};

enum class FileType { kRegular, kDirectory, kCharacterDevice, kSymbolicLink, kOther };

// Which file a name or a descriptor stands for: its device and inode numbers. A file replaced
// by another of the same name has another identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileType type = FileType::kOther;
  unsigned permissions = 0;  // the permission bits (st_mode & 07777)
  FileIdentity identity;
  long long size = 0;      // of a regular file, in bytes
  unsigned owner = 0;      // the owning user's id (st_uid)
  unsigned linkCount = 1;  // the number of names of the file (st_nlink)
};

// A name in a directory listing with what the name itself is: a symbolic link is not
// followed, so its type is kSymbolicLink (lstat).
struct DirectoryItem {
  std::string name;
  FileStatus status;
};

// The ways the journal opens its files by name (RawFile in file.h gives the flags). None waits
// (a named pipe is opened without blocking), none makes the file the controlling terminal and
// none follows a symbolic link in the last part of the name: a link there fails with -ELOOP
// (a directory opened through one with -ENOTDIR or -ELOOP).
enum class OpenMode {
  kRead,             // an existing file, for reading
  kReadWrite,        // an existing file, for reading and writing
  kReadWriteCreate,  // for reading and writing; created with the given permissions when missing
  kCreateNew,        // a new file for reading and writing; -EEXIST when the name is taken
  kDirectory,        // an existing directory, for its status
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual long ReadAt(int fd, void* buffer, std::size_t count, long long offset) = 0;
  virtual long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) = 0;
  // Flushes the file's data to the disk (fdatasync).
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // What a path names, symbolic links followed (stat), or -errno.
  virtual int PathStatus(const std::string& path, FileStatus& status) = 0;
  // What an open file is (fstat), or -errno.
  virtual int DescriptorStatus(int fd, FileStatus& status) = 0;
  // The text of a symbolic link as it is stored (readlink); -EINVAL when the path exists and is
  // no link, or -errno.
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  virtual int ChangePermissions(int fd, mode_t mode) = 0;
  // 0 when the path names a directory, -errno otherwise (-ENOTDIR for a file).
  virtual int IsDirectory(const std::string& path) = 0;
  virtual int ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) = 0;
  virtual int FreeSpace(const std::string& path, unsigned long long& bytes) = 0;
  virtual int CurrentDirectory(std::string& path) = 0;
  // Creates a directory with the given permission bits (mkdir), or -errno (-EEXIST when the
  // name is taken).
  virtual int MakeDirectory(const std::string& path, mode_t mode) = 0;
  // What a path names itself, a symbolic link not followed (lstat), or -errno.
  virtual int LinkStatus(const std::string& path, FileStatus& status) = 0;
  // Flushes a directory's entries to the disk (open it, fsync, close), or -errno.
  virtual int SyncDirectory(const std::string& path) = 0;
  // The effective user id of this process (geteuid).
  virtual unsigned EffectiveUser() = 0;
  // The names of a directory ("." and ".." left out) with what each name itself is, links not
  // followed, or -errno. A name whose status cannot be had is left out. By default a listing
  // and a LinkStatus per name.
  virtual int ListDirectoryItems(const std::string& path, std::vector<DirectoryItem>& items);
  // Opens a directory (a symbolic link in the name's last part is not followed: -ELOOP or
  // -ENOTDIR) and takes its exclusive lock without waiting (flock), held until this file system
  // is destroyed: 0 with what was locked in `status`, -EWOULDBLOCK when another open of the
  // directory (another process) holds it, or -errno. Asked again for a directory it holds, it
  // gives 0 at once.
  virtual int HoldDirectoryLock(const std::string& path, FileStatus& status) = 0;
};

class Codeset;

// The real calls of this system. A name goes to the system in the codeset of the locale, and
// names from the system (listings, the current directory, the text of links) come back as
// code-page-850 text, so the same file results whether its name was typed, read from a setup
// file or typed as a listing shows it. A name with a character that the codeset lacks names
// no file of the system (-EILSEQ); a system name with bytes that have no code-page-850 form
// comes back with the stand-in '?' in their place, and a name with the stand-in names the one
// file of its folder that is listed so (-ENOENT when none or several are). Under the C or
// POSIX locale, which says nothing about file names, bytes pass through unchanged both ways.
// Every system call interrupted by a signal (EINTR) is made again.
class PosixFileSystem : public FileSystem {
 public:
  // Names in the codeset of the environment's locale.
  PosixFileSystem();
  // Names in the given codeset (empty: bytes pass through).
  explicit PosixFileSystem(const std::string& codeset);
  ~PosixFileSystem() override;

  int Open(const std::string& path, int flags, mode_t mode) override;
  long ReadAt(int fd, void* buffer, std::size_t count, long long offset) override;
  long WriteAt(int fd, const void* buffer, std::size_t count, long long offset) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int PathStatus(const std::string& path, FileStatus& status) override;
  int DescriptorStatus(int fd, FileStatus& status) override;
  // A link text with bytes that have no code-page-850 form could not be named again inside the
  // program: -EILSEQ then, as for a name that is no link.
  int ReadLink(const std::string& path, std::string& target) override;
  int ChangePermissions(int fd, mode_t mode) override;
  int IsDirectory(const std::string& path) override;
  int ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
  int FreeSpace(const std::string& path, unsigned long long& bytes) override;
  int CurrentDirectory(std::string& path) override;
  int MakeDirectory(const std::string& path, mode_t mode) override;
  int LinkStatus(const std::string& path, FileStatus& status) override;
  int SyncDirectory(const std::string& path) override;
  unsigned EffectiveUser() override;
  // One listing and a status of each name relative to the open directory (fstatat).
  int ListDirectoryItems(const std::string& path, std::vector<DirectoryItem>& items) override;
  int HoldDirectoryLock(const std::string& path, FileStatus& status) override;
  // The descriptors held for those locks.
  int HeldLocks() const { return static_cast<int>(locks_.size()); }

 private:
  static constexpr char kStandIn = '?';
  // The system's bytes for a name: 0, or -EILSEQ when a character has no form in its codeset,
  // or -ENOENT for a name with the stand-in that names no one file.
  int SystemName(const std::string& name, std::string& systemName);
  int ResolveStandIns(std::string& systemPath);
  std::string ProgramName(const std::string& systemName, bool* exact = nullptr);

  std::unique_ptr<Codeset> codeset_;
  struct HeldLock {
    int fd;
    FileStatus status;
  };
  std::vector<HeldLock> locks_;  // closed by the destructor
};

}  // namespace velmorant
