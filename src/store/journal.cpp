#include "store/journal.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files/replace_file.h"

namespace velmorant {

namespace {

constexpr long long kMaxJournalRead = 64LL << 20;

// Writes all bytes at the offset (with O_APPEND: at the end); 0 or -errno.
int WriteAll(FileSystem& fs, int fd, const JournalBytes& bytes, long long offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long n = fs.WriteAt(fd, bytes.data() + done, bytes.size() - done,
                              offset + static_cast<long long>(done));
    if (n < 0) return static_cast<int>(n);
    if (n == 0) return -ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int ReadWholeFile(FileSystem& fs, const std::string& path, JournalBytes& out) {
  const int fd = fs.Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return fd;
  // One read of the length the file has (and a little more, should it be growing); then on in
  // pieces up to the end.
  FileStatus status;
  const long long known = fs.DescriptorStatus(fd, status) == 0 ? status.size : 0;
  std::size_t chunk = static_cast<std::size_t>(std::min(known, kMaxJournalRead)) + 64 * 1024;
  int result = 0;
  while (static_cast<long long>(out.size()) < kMaxJournalRead) {
    const std::size_t at = out.size();
    out.resize(at + chunk);
    const long n = fs.ReadAt(fd, out.data() + at, chunk, static_cast<long long>(at));
    if (n <= 0) {
      out.resize(at);
      if (n < 0) result = static_cast<int>(n);
      break;
    }
    out.resize(at + static_cast<std::size_t>(n));
    chunk = 256 * 1024;
  }
  fs.Close(fd);
  return result;
}

// Creates the folder and every missing folder above it, each with mode 0700.
int MakeDirectories(FileSystem& fs, const std::string& directory) {
  for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string prefix = directory.substr(0, slash);
    if (!prefix.empty() && fs.IsDirectory(prefix) != 0) {
      const int r = fs.MakeDirectory(prefix, 0700);
      if (r < 0 && r != -EEXIST) return r;
    }
    if (slash == std::string::npos) return 0;
  }
}

int OpenForAppend(FileSystem& fs, const Journal& journal) {
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY;
  int fd = fs.Open(journal.FilePath(), flags, 0600);
  if (fd == -ENOENT) {
    if (const int r = MakeDirectories(fs, journal.directory); r < 0) return r;
    fd = fs.Open(journal.FilePath(), flags, 0600);
  }
  return fd;
}

void AddText(std::string& notice, std::string_view text) {
  if (!notice.empty()) notice += "  ";
  notice += text;
}

// "Insert Sound", or "Undo Insert Sound" for an undo's own entry.
std::string EntryFunction(const JournalEntry& e) {
  const std::string name(FunctionName(e.function));
  switch (e.kind) {
    case ChangeKind::kUndo:
      return "Undo " + name;
    case ChangeKind::kRedo:
      return "Redo " + name;
    case ChangeKind::kChange:
      break;
  }
  return name;
}

std::string EntryFileNames(const JournalEntry& e) {
  std::string names;
  for (const JournalFile& f : e.files) {
    if (!names.empty()) names += " / ";
    names += f.name;
  }
  return names;
}

bool OverLimits(const Journal& j) {
  return j.fileEntries > j.limits.compactEntries ||
         j.fileBytes > static_cast<long long>(j.limits.compactBytes);
}

void Compact(FileSystem& fs, Journal& j) {
  if (!j.readable || j.compactionFailed) return;
  const JournalBytes bytes = CompactedJournal(j.history, [&j] { return j.NewId(); });
  try {
    ReplaceFile(fs, j.FilePath(),
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (...) {
    // The old journal is still whole; it is left to grow until the next run tries again.
    j.compactionFailed = true;
    return;
  }
  j.fileEntries = CompactedEntries(j.history);
  j.fileBytes = static_cast<long long>(bytes.size());
  j.unsynced = false;
}

// Appends a mark through a descriptor of its own and flushes it.
int AppendMark(FileSystem& fs, Journal& j, RecordType type, std::uint64_t id) {
  const int fd = OpenForAppend(fs, j);
  if (fd < 0) return fd;
  const JournalBytes mark = EncodeMark(type, id);
  int r = WriteAll(fs, fd, mark, j.fileBytes);
  if (r == 0) r = fs.Sync(fd);
  const int c = fs.Close(fd);
  if (r == 0) r = c;
  if (r == 0) j.fileBytes += static_cast<long long>(mark.size());
  return r;
}

// Whether every range of the entry already holds its new bytes, each file still being the
// same file: the change was written whole and its files flushed (that comes before the commit
// mark), and only the mark did not reach the disk, as when the power fails after a change.
bool WrittenWhole(FileSystem& fs, const JournalEntry& e) {
  for (std::size_t f = 0; f < e.files.size(); ++f) {
    const int fd = fs.Open(e.files[f].path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return false;
    FileStatus status;
    bool whole = fs.DescriptorStatus(fd, status) == 0 && status.identity == e.files[f].identity;
    for (const JournalRange& r : e.ranges) {
      if (!whole) break;
      if (r.file != f) continue;
      // Past the end of the file reads as zero bytes.
      JournalBytes now(r.newBytes.size(), 0);
      std::size_t got = 0;
      while (got < now.size()) {
        const long n = fs.ReadAt(fd, now.data() + got, now.size() - got,
                                 r.position - 1 + static_cast<long long>(got));
        if (n < 0) whole = false;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      whole = whole && now == r.newBytes;
    }
    fs.Close(fd);
    if (!whole) return false;
  }
  return true;
}

// Writes the old bytes of every range back where the file is still the same file.
void Recover(FileSystem& fs, Journal& j, const JournalEntry& e, std::string& notice) {
  int error = 0;
  std::string changed;  // the files that are gone or are other files now
  std::size_t restored = 0;
  for (std::size_t f = 0; f < e.files.size() && error == 0; ++f) {
    // Without waiting on a named pipe that may have taken the name meanwhile.
    const int fd = fs.Open(e.files[f].path, O_RDWR | O_NONBLOCK | O_NOCTTY, 0);
    FileStatus status;
    if (fd == -ENOENT || (fd >= 0 && (fs.DescriptorStatus(fd, status) != 0 ||
                                      status.identity != e.files[f].identity))) {
      if (fd >= 0) fs.Close(fd);
      changed += (changed.empty() ? "" : " / ") + e.files[f].name;
      continue;
    }
    if (fd < 0) {
      error = -fd;
      break;
    }
    for (const JournalRange& r : e.ranges) {
      if (r.file != f) continue;
      if (const int w = WriteAll(fs, fd, r.oldBytes, r.position - 1); w < 0) {
        error = -w;
        break;
      }
    }
    if (const int s = error == 0 ? fs.Sync(fd) : 0; s < 0) error = -s;
    if (const int c = fs.Close(fd); c < 0 && error == 0) error = -c;
    ++restored;
  }
  const std::string what = EntryFunction(e) + ", " + EntryFileNames(e);
  if (error != 0) {
    // The entry stays as it is: the next start tries again.
    AddText(notice, "Interrupted change not undone: " + what + " (" + ReasonText(error) + ")");
    return;
  }
  (void)AppendMark(fs, j, RecordType::kEnd, e.id);
  if (restored == 0) {
    AddText(notice, "Interrupted change not undone: " + what + " has changed");
  } else if (!changed.empty()) {
    AddText(notice, "Interrupted change undone: " + what + " (" + changed + " has changed)");
  } else {
    AddText(notice, "Interrupted change undone: " + what);
  }
}

}  // namespace

Journal::Journal() : random_(std::random_device{}()) {}

std::uint64_t Journal::NewId() {
  std::uint64_t id = 0;
  while (id == 0) id = random_();
  return id;
}

std::string Journal::AbsolutePath(const std::string& path) const {
  if (path.empty() || path[0] == '/' || workingDirectory.empty()) return path;
  return workingDirectory + (workingDirectory.back() == '/' ? "" : "/") + path;
}

std::string JournalLocation(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && *xdgStateHome != '\0')
    return std::string(xdgStateHome) + "/velmorant";
  if (home != nullptr && *home != '\0') return std::string(home) + "/.local/state/velmorant";
  return {};
}

std::string ReasonText(int errorNumber) {
  std::string text = std::strerror(errorNumber);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return text;
}

void OpenJournal(FileSystem& fs, Journal& j, std::string& notice) {
  if (j.directory.empty()) return;
  if (std::string cwd; fs.CurrentDirectory(cwd) == 0) j.workingDirectory = cwd;
  JournalReplay replay;
  {
    JournalBytes bytes;
    if (const int r = ReadWholeFile(fs, j.FilePath(), bytes); r < 0) {
      // No journal yet is the normal start. One that cannot be read is left alone: it is
      // never rewritten from what this run knows.
      if (r != -ENOENT) j.readable = false;
      return;
    }
    replay = ReplayJournal(ScanJournal(bytes), j.limits);
    j.fileBytes = static_cast<long long>(bytes.size());
  }
  j.history = std::move(replay.history);
  j.fileEntries = replay.committed;
  if (replay.damaged > 0)
    AddText(notice, "Damaged journal entries ignored: " + std::to_string(replay.damaged));
  if (replay.interrupted) {
    if (WrittenWhole(fs, *replay.interrupted)) {
      // Kept as it stands, as the user last saw it: it is committed now, and undoable.
      if (AppendMark(fs, j, RecordType::kCommit, replay.interrupted->id) == 0) {
        ApplyCommitted(j.history, *replay.interrupted, j.limits);
        ++j.fileEntries;
      }
    } else {
      Recover(fs, j, *replay.interrupted, notice);
    }
  }
  // A rewrite drops the damaged bytes, so they are reported once.
  if (replay.damaged > 0 || OverLimits(j)) Compact(fs, j);
}

bool BeginJournalEntry(FileSystem& fs, Journal& j, JournalEntry& entry, std::string& reason) {
  if (j.directory.empty()) {
    reason = "no folder for the journal";
    return false;
  }
  entry.id = j.NewId();
  const int fd = OpenForAppend(fs, j);
  if (fd < 0) {
    reason = ReasonText(-fd);
    return false;
  }
  const JournalBytes bytes = EncodeEntry(entry);
  int r = WriteAll(fs, fd, bytes, j.fileBytes);
  if (r == 0) r = fs.Sync(fd);
  if (r < 0) {
    fs.Close(fd);
    reason = ReasonText(-r);
    return false;
  }
  j.fd = fd;
  j.openEntry = entry.id;
  j.fileBytes += static_cast<long long>(bytes.size());
  j.unsynced = false;
  return true;
}

bool CommitJournalEntry(FileSystem& fs, Journal& j, std::string& reason) {
  if (j.fd < 0) {
    reason = "the journal is not open";
    return false;
  }
  const JournalBytes mark = EncodeMark(RecordType::kCommit, j.openEntry);
  int r = WriteAll(fs, j.fd, mark, j.fileBytes);
  const int c = fs.Close(j.fd);
  j.fd = -1;
  if (r == 0) r = c;
  if (r < 0) {
    reason = ReasonText(-r);
    return false;
  }
  ++j.fileEntries;
  j.fileBytes += static_cast<long long>(mark.size());
  j.unsynced = true;
  return true;
}

void CompactJournalIfDue(FileSystem& fs, Journal& j) {
  if (OverLimits(j)) Compact(fs, j);
}

void EndJournalEntry(FileSystem& fs, Journal& j) {
  if (j.fd < 0) return;
  const JournalBytes mark = EncodeMark(RecordType::kEnd, j.openEntry);
  if (WriteAll(fs, j.fd, mark, j.fileBytes) == 0) {
    j.fileBytes += static_cast<long long>(mark.size());
    j.unsynced = true;
  }
  fs.Close(j.fd);
  j.fd = -1;
}

void LeaveJournalEntryOpen(FileSystem& fs, Journal& j) {
  if (j.fd < 0) return;
  fs.Close(j.fd);
  j.fd = -1;
}

void FlushJournal(FileSystem& fs, Journal& j) {
  if (!j.unsynced) return;
  const int fd = fs.Open(j.FilePath(), O_WRONLY | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return;
  if (fs.Sync(fd) == 0) j.unsynced = false;
  fs.Close(fd);
}

}  // namespace velmorant
