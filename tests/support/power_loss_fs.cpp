/*
 * Names lead to inode numbers and inodes hold the bytes, so a rename or unlink touches only names
 * while open descriptors keep working on their inode. The overridden operations go through Down,
 * which counts the call or reports that the power is gone. Writes change the live side; Sync and
 * FlushDirectory copy bytes and names to the durable side, and Restart rebuilds the live side from
 * the durable one. Put, Live and Durable stand outside the count, so a test can prepare and look
 * at the disk without moving the cut.
 */
#include "support/power_loss_fs.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmorant::testing {

PowerLossFileSystem::PowerLossFileSystem(std::string workingDirectory)
    : cwd_(std::move(workingDirectory)) {
  // The working directory and every folder above it.
  for (std::string d = cwd_; !d.empty() && d != "/"; d = Parent(d)) directories_.insert(d);
  // The loop stops before the root, which must be a directory too, or files and folders directly
  // under it would have no parent.
  directories_.insert("/");
}

std::string PowerLossFileSystem::Absolute(const std::string& path) const {
  std::string p = path;
  while (p.size() > 2 && p.compare(0, 2, "./") == 0) p.erase(0, 2);
  if (p == ".") return cwd_;
  if (!p.empty() && p[0] == '/')
    return p.size() > 1 && p.back() == '/' ? p.substr(0, p.size() - 1) : p;
  return cwd_ + "/" + p;
}

// The root is its own parent: "/work/f" gives "/work", while "/work" and "/" both give "/".
std::string PowerLossFileSystem::Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

void PowerLossFileSystem::Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string name = Absolute(path);
  // A fresh inode even when the name exists, so a descriptor opened earlier stays on the old
  // bytes.
  const std::uint64_t id = nextInode_++;
  inodes_[id] = Inode{bytes, bytes};
  names_[name] = id;
  durable_[name] = id;
}

std::vector<std::uint8_t> PowerLossFileSystem::Live(const std::string& path) const {
  auto it = names_.find(Absolute(path));
  // A name in either map has its inode, as Unlink leaves inodes alone and Restart keeps those with
  // a durable name, so at() does not throw.
  return it == names_.end() ? std::vector<std::uint8_t>{} : inodes_.at(it->second).live;
}

std::vector<std::uint8_t> PowerLossFileSystem::Durable(const std::string& path) const {
  auto it = durable_.find(Absolute(path));
  return it == durable_.end() ? std::vector<std::uint8_t>{} : inodes_.at(it->second).durable;
}

// Starts the count and the trace afresh: nth = 0 makes the very next call fail, and a negative nth
// arms no loss. Power already lost stays lost until Restart.
void PowerLossFileSystem::LoseAfter(long long nth, std::function<void()> onLoss, bool tear) {
  calls_ = 0;
  trace_.clear();
  loseAfter_ = nth;
  onLoss_ = std::move(onLoss);
  tear_ = tear;
}

void PowerLossFileSystem::Restart(Survives what) {
  if (what == Survives::kWritten) {
    // Making the names and bytes durable first lets both kinds of restart share the steps below.
    durable_ = names_;
    for (auto& [id, inode] : inodes_) inode.durable = inode.live;
  }
  names_ = durable_;
  // Only inodes with a durable name are carried over; a file that was unlinked or never named on
  // the disk disappears here. The inode and descriptor counters run on, so a descriptor from
  // before the restart is not mistaken for a new one.
  std::map<std::uint64_t, Inode> kept;
  for (const auto& [name, id] : durable_) {
    Inode& inode = kept[id];
    inode.durable = inodes_[id].durable;
    inode.live = inode.durable;
  }
  inodes_ = std::move(kept);
  handles_.clear();
  calls_ = 0;
  trace_.clear();
  loseAfter_ = -1;
  lost_ = false;
  onLoss_ = nullptr;
}

bool PowerLossFileSystem::Down(const char* kind, const std::string& path) {
  if (lost_) return true;
  // With loseAfter_ = 2, the calls that find calls_ at 0 and 1 pass, and the third finds 2 and
  // fails. The failing call is neither counted nor traced.
  if (loseAfter_ >= 0 && calls_ >= loseAfter_) {
    // Set before the callback, so a call the callback makes on this disk fails at once instead of
    // starting the callback again.
    lost_ = true;
    if (onLoss_) onLoss_();
    return true;
  }
  ++calls_;
  trace_.push_back({kind, path});
  return false;
}

// Null stands both for an unknown descriptor and for a directory; callers that need the difference
// look in handles_ themselves.
PowerLossFileSystem::Inode* PowerLossFileSystem::InodeOf(int fd, int* flags) {
  auto h = handles_.find(fd);
  if (h == handles_.end() || h->second.inode == 0) return nullptr;
  if (flags) *flags = h->second.flags;
  return &inodes_[h->second.inode];
}

int PowerLossFileSystem::Open(const std::string& path, int flags, mode_t) {
  const std::string name = Absolute(path);
  if (Down("open", name)) return -EIO;
  // Directories have no inode, so their handle carries 0 and the path, which is what Sync needs to
  // flush them.
  if (directories_.count(name)) {
    if ((flags & O_ACCMODE) != O_RDONLY) return -EISDIR;
    const int fd = nextFd_++;
    handles_[fd] = Handle{0, name, flags};
    return fd;
  }
  if (flags & O_DIRECTORY) return names_.count(name) ? -ENOTDIR : -ENOENT;
  if (!directories_.count(Parent(name))) return -ENOENT;
  auto it = names_.find(name);
  if (it != names_.end() && (flags & O_CREAT) && (flags & O_EXCL)) return -EEXIST;
  if (it == names_.end()) {
    if (!(flags & O_CREAT)) return -ENOENT;
    const std::uint64_t id = nextInode_++;
    inodes_[id] = Inode{};
    it = names_.emplace(name, id).first;
  }
  // Only the live bytes go; the durable ones remain until a Sync, so a cut after truncation brings
  // the old contents back.
  if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) inodes_[it->second].live.clear();
  const int fd = nextFd_++;
  handles_[fd] = Handle{it->second, name, flags};
  return fd;
}

long PowerLossFileSystem::ReadAt(int fd, void* buffer, std::size_t count, long long offset) {
  const auto h = handles_.find(fd);
  if (Down("read", h == handles_.end() ? "" : h->second.path)) return -EIO;
  int flags = 0;
  Inode* inode = InodeOf(fd, &flags);
  if (!inode) return h == handles_.end() ? -EBADF : -EISDIR;
  if ((flags & O_ACCMODE) == O_WRONLY) return -EBADF;
  if (offset < 0) return -EINVAL;
  if (static_cast<std::size_t>(offset) >= inode->live.size()) return 0;
  // A read across the end is short: 8 bytes asked at offset 6 of a 10-byte file give 4.
  const std::size_t n = std::min(count, inode->live.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, inode->live.data() + offset, n);
  return static_cast<long>(n);
}

long PowerLossFileSystem::WriteAt(int fd, const void* buffer, std::size_t count, long long offset) {
  const auto h = handles_.find(fd);
  // The write the power fails in: torn, its first half only.
  const bool torn = tear_ && !lost_ && loseAfter_ >= 0 && calls_ >= loseAfter_;
  // The torn flag has to be worked out before this call, because Down sets lost_. Later writes
  // find lost_ set and change nothing.
  if (Down("write", h == handles_.end() ? "" : h->second.path) && !torn) return -EIO;
  int flags = 0;
  Inode* inode = InodeOf(fd, &flags);
  if (!inode || (flags & O_ACCMODE) == O_RDONLY) return torn ? -EIO : -EBADF;
  if (offset < 0) return torn ? -EIO : -EINVAL;
  // Rounds down: 5 bytes leave 2, and a single byte leaves none.
  if (torn) count /= 2;
  // As pwrite on Linux: a descriptor opened with O_APPEND writes at the end whatever the offset.
  std::size_t at = (flags & O_APPEND) ? inode->live.size() : static_cast<std::size_t>(offset);
  // A write past the end fills the gap with zeros: 2 bytes at offset 6 of a 3-byte file make it 8
  // long, with bytes 3 to 5 zero.
  if (inode->live.size() < at + count) inode->live.resize(at + count, 0);
  std::memcpy(inode->live.data() + at, buffer, count);
  return torn ? -EIO : static_cast<long>(count);
}

// Replaces the durable names directly in this directory by the live ones, leaving other
// directories alone. After a move from /a/f to /b/f, flushing only /b keeps both names, and
// flushing only /a keeps neither.
void PowerLossFileSystem::FlushDirectory(const std::string& directory) {
  for (auto it = durable_.begin(); it != durable_.end();)
    it = Parent(it->first) == directory ? durable_.erase(it) : std::next(it);
  for (const auto& [name, id] : names_)
    if (Parent(name) == directory) durable_[name] = id;
}

int PowerLossFileSystem::Sync(int fd) {
  const auto h = handles_.find(fd);
  if (Down("sync", h == handles_.end() ? "" : h->second.path)) return -EIO;
  if (h == handles_.end()) return -EBADF;
  if (h->second.inode == 0) {
    FlushDirectory(h->second.path);
    return 0;
  }
  Inode& inode = inodes_[h->second.inode];
  inode.durable = inode.live;
  // A new file's name goes to the disk with its first flush.
  bool named = false;
  // A file that already has a durable name gets no second one here. If a flushed "tmp" is renamed
  // to "f" and flushed again, "tmp" is still what survives until the directory is flushed.
  for (const auto& [name, id] : durable_) named = named || id == h->second.inode;
  if (!named) {
    // A durable name that still leads to another inode is not overwritten; only a directory flush
    // replaces it.
    for (const auto& [name, id] : names_)
      if (id == h->second.inode && !durable_.count(name)) durable_[name] = id;
  }
  return 0;
}

int PowerLossFileSystem::Close(int fd) {
  const auto h = handles_.find(fd);
  // Down comes before the release because it needs the path held in the handle.
  const bool down = Down("close", h == handles_.end() ? "" : h->second.path);
  // The descriptor is released whatever happens, as close(2) does.
  const bool known = handles_.erase(fd) > 0;
  if (down) return -EIO;
  return known ? 0 : -EBADF;
}

int PowerLossFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string a = Absolute(from), b = Absolute(to);
  if (Down("rename", a)) return -EIO;
  auto it = names_.find(a);
  if (it == names_.end()) return -ENOENT;
  if (!directories_.count(Parent(b))) return -ENOENT;
  // Copied before the erase, which invalidates the iterator. An inode that loses its name to this
  // one stays for descriptors still open on it.
  const std::uint64_t id = it->second;
  names_.erase(it);
  names_[b] = id;
  return 0;
}

int PowerLossFileSystem::Unlink(const std::string& path) {
  const std::string name = Absolute(path);
  if (Down("unlink", name)) return -EIO;
  if (directories_.count(name)) return -EISDIR;
  // Only the live name goes; the durable one waits for a directory flush, and open descriptors can
  // still read and write the inode.
  return names_.erase(name) ? 0 : -ENOENT;
}

// Does not count as a call, so that each public status function counts once under its own kind.
int PowerLossFileSystem::StatusOf(const std::string& name, FileStatus& status) const {
  if (directories_.count(name)) {
    status = FileStatus{};
    status.type = FileType::kDirectory;
    status.permissions = 0700;
    // The leading 2, against 1 for files, keeps a directory's hashed path from matching an inode
    // number.
    status.identity = {2, std::hash<std::string>{}(name)};
    return 0;
  }
  auto it = names_.find(name);
  if (it == names_.end()) return -ENOENT;
  status = FileStatus{};
  status.type = FileType::kRegular;
  status.permissions = 0600;
  status.identity = {1, it->second};
  status.size = static_cast<long long>(inodes_.at(it->second).live.size());
  return 0;
}

int PowerLossFileSystem::PathStatus(const std::string& path, FileStatus& status) {
  const std::string name = Absolute(path);
  if (Down("status", name)) return -EIO;
  return StatusOf(name, status);
}

// There are no symbolic links here, so this answers as PathStatus does and differs only in the
// trace.
int PowerLossFileSystem::LinkStatus(const std::string& path, FileStatus& status) {
  const std::string name = Absolute(path);
  if (Down("link status", name)) return -EIO;
  return StatusOf(name, status);
}

int PowerLossFileSystem::DescriptorStatus(int fd, FileStatus& status) {
  const auto h = handles_.find(fd);
  if (Down("descriptor status", h == handles_.end() ? "" : h->second.path)) return -EIO;
  if (h == handles_.end()) return -EBADF;
  // A file is described through its inode and not its path, so the answer holds after a rename or
  // unlink.
  if (h->second.inode == 0) return StatusOf(h->second.path, status);
  status = FileStatus{};
  status.type = FileType::kRegular;
  status.permissions = 0600;
  status.identity = {1, h->second.inode};
  status.size = static_cast<long long>(inodes_[h->second.inode].live.size());
  return 0;
}

int PowerLossFileSystem::ReadLink(const std::string& path, std::string&) {
  const std::string name = Absolute(path);
  if (Down("read link", name)) return -EIO;
  // An existing name gives -EINVAL, as readlink does for something that is not a link.
  return names_.count(name) || directories_.count(name) ? -EINVAL : -ENOENT;
}

int PowerLossFileSystem::ChangePermissions(int fd, mode_t) {
  if (Down("change permissions", "")) return -EIO;
  // Only the descriptor is checked; the status functions go on reporting 0600.
  return handles_.count(fd) ? 0 : -EBADF;
}

int PowerLossFileSystem::IsDirectory(const std::string& path) {
  const std::string name = Absolute(path);
  if (Down("is directory", name)) return -EIO;
  if (directories_.count(name)) return 0;
  return names_.count(name) ? -ENOTDIR : -ENOENT;
}

int PowerLossFileSystem::ListDirectory(const std::string& path,
                                       std::vector<DirectoryEntry>& entries) {
  const std::string name = Absolute(path);
  if (Down("list", name)) return -EIO;
  if (!directories_.count(name)) return -ENOENT;
  entries.clear();
  // Directories come first, then files, each in path order. The root has to be skipped by name,
  // since it is its own parent and would list itself.
  for (const std::string& d : directories_)
    if (d != name && Parent(d) == name) entries.push_back({d.substr(d.rfind('/') + 1), true});
  for (const auto& [file, id] : names_)
    if (Parent(file) == name) entries.push_back({file.substr(file.rfind('/') + 1), false});
  return 0;
}

int PowerLossFileSystem::FreeSpace(const std::string& path, unsigned long long& bytes) {
  if (Down("free space", Absolute(path))) return -EIO;
  bytes = 1000000000ULL;
  return 0;
}

int PowerLossFileSystem::CurrentDirectory(std::string& path) {
  if (Down("current directory", "")) return -EIO;
  path = cwd_;
  return 0;
}

int PowerLossFileSystem::MakeDirectory(const std::string& path, mode_t) {
  const std::string name = Absolute(path);
  if (Down("make directory", name)) return -EIO;
  if (directories_.count(name) || names_.count(name)) return -EEXIST;
  if (!directories_.count(Parent(name))) return -ENOENT;
  directories_.insert(name);
  return 0;
}

int PowerLossFileSystem::SyncDirectory(const std::string& path) {
  const std::string name = Absolute(path);
  if (Down("sync directory", name)) return -EIO;
  if (!directories_.count(name)) return -ENOENT;
  FlushDirectory(name);
  return 0;
}

unsigned PowerLossFileSystem::EffectiveUser() {
  // The result is dropped because a user number cannot carry an error, but the call still counts
  // and can be the one the power fails in.
  Down("effective user", "");
  return 0;
}

int PowerLossFileSystem::HoldDirectoryLock(const std::string& path, FileStatus& status) {
  const std::string name = Absolute(path);
  if (Down("lock directory", name)) return -EIO;
  if (!directories_.count(name)) return -ENOENT;
  // PathStatus counts for itself, so a lock that succeeds takes two places in the count and the
  // trace.
  return PathStatus(path, status);
}

}  // namespace velmorant::testing
