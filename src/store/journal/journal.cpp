#include "store/journal/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/failure.h"
#include "store/journal/journal_recovery.h"

namespace velmorant {

namespace {

constexpr const char* kIsLink = "the journal is a link";
constexpr const char* kOtherUser = "the journal belongs to another user";
constexpr const char* kOtherInstance = "another velmorant uses the journal";

bool OverLimits(const Journal& j) {
  return j.fileEntries > j.limits.compactEntries ||
         j.fileBytes > static_cast<long long>(j.limits.compactBytes);
}

// Creates the folder and every missing folder above it, each with mode 0700.
int MakeDirectories(FileSystem& fs, const std::string& directory) {
  for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string prefix = directory.substr(0, slash);
    FileStatus status;
    if (!prefix.empty() && fs.LinkStatus(prefix, status) == -ENOENT) {
      const int r = fs.MakeDirectory(prefix, 0700);
      if (r < 0 && r != -EEXIST) return r;
    }
    if (slash == std::string::npos) return 0;
  }
}

// Checks and locks the journal's folder, once a run: it must be a directory of the effective
// user's that no one else may write, named without a symbolic link. With `create`, what is
// missing is made. 0; -ENOENT when it is not there and `create` is false; another -errno, or
// -EPERM with `refused` set when the journal may not be used at all.
int TakeFolder(FileSystem& fs, Journal& j, bool create) {
  if (!j.refused.empty()) return -EPERM;
  if (j.folderTaken) return 0;
  auto refuse = [&j](const char* why) {
    j.refused = why;
    return -EPERM;
  };
  FileStatus seen;
  int r = fs.LinkStatus(j.directory, seen);
  if (r == -ENOENT && create) {
    if (const int m = MakeDirectories(fs, j.directory); m < 0) return m;
    r = fs.LinkStatus(j.directory, seen);
  }
  if (r < 0) return r;
  if (seen.type == FileType::kSymbolicLink) return refuse(kIsLink);
  if (seen.type != FileType::kDirectory) return -ENOTDIR;
  FileStatus locked;
  r = fs.HoldDirectoryLock(j.directory, locked);
  if (r == -ELOOP || r == -ENOTDIR) return refuse(kIsLink);
  if (r == -EWOULDBLOCK || r == -EAGAIN) return refuse(kOtherInstance);
  if (r < 0) return r;
  // What was locked must be what the name showed: a link swapped in between is refused.
  if (locked.identity != seen.identity) return refuse(kIsLink);
  if (locked.owner != fs.EffectiveUser() || (locked.permissions & 022) != 0)
    return refuse(kOtherUser);
  j.folderTaken = true;
  return 0;
}

// Whether `file`, just opened at the journal's path, may be used: opened, not through a link,
// a regular file of one name, the effective user's, that no one else may write.
int CheckOpenedJournal(FileSystem& fs, Journal& j, RawFile& file) {
  if (file.Error() == -ELOOP) {
    j.refused = kIsLink;
    return -EPERM;
  }
  if (!file.IsOpen()) return file.Error();
  FileStatus status;
  if (const int s = file.Status(status); s < 0) return s;
  if (status.type != FileType::kRegular || status.linkCount > 1) {
    j.refused = kIsLink;
    return -EPERM;
  }
  if (status.owner != fs.EffectiveUser() || (status.permissions & 022) != 0) {
    j.refused = kOtherUser;
    return -EPERM;
  }
  return 0;
}

// Opens the journal file for reading and writing, never through a symbolic link, and only when
// it is a regular file of one name, the effective user's, that no one else may write. With
// `create` a missing one is made (0600) and its name flushed into the folder.
int OpenJournalFile(FileSystem& fs, Journal& j, bool create, RawFile& out) {
  if (const int t = TakeFolder(fs, j, create); t < 0) return t;
  FileStatus seen;
  // Whether this open makes the file (looked at until the file has been opened once).
  const bool made = create && !j.fileSeen && fs.LinkStatus(j.FilePath(), seen) == -ENOENT;
  RawFile file = RawFile::Open(fs, j.FilePath(),
                               made ? OpenMode::kReadWriteCreate : OpenMode::kReadWrite, 0600);
  if (const int c = CheckOpenedJournal(fs, j, file); c < 0) return c;
  if (made) {
    if (const int s = fs.SyncDirectory(j.directory); s < 0) return s;
  }
  j.fileSeen = true;
  out = std::move(file);
  return 0;
}

// Opens the journal file for reading only, with the checks of TakeFolder (without its lock)
// and OpenJournalFile.
int OpenJournalToRead(FileSystem& fs, Journal& j, RawFile& out) {
  FileStatus folder;
  if (const int r = fs.LinkStatus(j.directory, folder); r < 0) return r;
  if (folder.type == FileType::kSymbolicLink) {
    j.refused = kIsLink;
    return -EPERM;
  }
  if (folder.type != FileType::kDirectory) return -ENOTDIR;
  if (folder.owner != fs.EffectiveUser() || (folder.permissions & 022) != 0) {
    j.refused = kOtherUser;
    return -EPERM;
  }
  RawFile file = RawFile::Open(fs, j.FilePath(), OpenMode::kRead);
  if (const int c = CheckOpenedJournal(fs, j, file); c < 0) return c;
  out = std::move(file);
  return 0;
}

// The journal file for reading entries: taken as for a change, or for reading only.
int OpenForEntries(FileSystem& fs, Journal& j, RawFile& out) {
  if (j.directory.empty()) return -ENOENT;
  return j.readOnly ? OpenJournalToRead(fs, j, out) : OpenJournalFile(fs, j, false, out);
}

std::string TakeReason(const Journal& j, int r) {
  return r == -EPERM && !j.refused.empty() ? j.refused : ReasonText(-r);
}

// Rewrites the journal down to the history: a new file beside it, flushed, renamed over it,
// and the folder flushed. The reason when it cannot.
std::string Compact(FileSystem& fs, Journal& j) {
  std::vector<long long> offsets;
  std::optional<JournalBytes> bytes;
  {
    RawFile old;
    if (const int o = OpenJournalFile(fs, j, false, old); o < 0) return TakeReason(j, o);
    // A change whose entry no longer reads whole (its checksum is checked only now) is dropped
    // from the history, as damage is.
    std::unordered_map<std::uint64_t, JournalEntry> whole;
    JournalHistory& h = j.history;
    for (std::size_t i = 0; i < h.changes.size();) {
      std::optional<JournalEntry> e = ReadEntryFrom(old, h.changes[i]);
      if (e) {
        whole.emplace(e->id, std::move(*e));
        ++i;
        continue;
      }
      h.bytes -= (i < h.done ? 1 : 2) * (EncodedEntrySize(h.changes[i]) + kEncodedMarkSize);
      h.changes.erase(h.changes.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < h.done) --h.done;
    }
    bytes = CompactedJournal(
        h, [&j] { return j.NewId(); },
        [&whole](const JournalEntry& e) -> std::optional<JournalEntry> {
          auto it = whole.find(e.id);
          if (it == whole.end()) return std::nullopt;
          return std::move(it->second);
        },
        &offsets);
    // Interrupted changes that wait for their files go along, still without marks.
    for (JournalEntry& pending : j.pending) {
      if (!bytes) break;
      const std::optional<JournalEntry> read = ReadEntryFrom(old, pending);
      if (!read) {
        bytes.reset();
        break;
      }
      offsets.push_back(static_cast<long long>(bytes->size()));
      const JournalBytes record = EncodeEntry(*read);
      bytes->insert(bytes->end(), record.begin(), record.end());
    }
  }
  if (!bytes) return "the journal cannot be read";
  const std::string fresh = j.directory + "/journal.new";
  // One left by a rewrite that was cut short is the program's own: it goes.
  fs.Unlink(fresh);
  RawFile out = RawFile::Open(fs, fresh, OpenMode::kCreateNew, 0600);
  int r = out.Error();
  if (r == 0) r = out.WriteAll(0, *bytes);
  if (r == 0) r = out.Sync();
  if (const int c = out.Close(); r == 0) r = c;
  if (r == 0) r = fs.Rename(fresh, j.FilePath());
  if (r < 0) {
    fs.Unlink(fresh);
    return ReasonText(-r);
  }
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    JournalEntry& e = i < j.history.changes.size() ? j.history.changes[i]
                                                   : j.pending[i - j.history.changes.size()];
    e.recordOffset = offsets[i];
  }
  j.fileEntries = CompactedEntries(j.history);
  j.fileBytes = static_cast<long long>(bytes->size());
  j.unsynced = false;
  if (const int s = fs.SyncDirectory(j.directory); s < 0) return ReasonText(-s);
  return {};
}

void CompactOnce(FileSystem& fs, Journal& j, std::string& notice) {
  if (!j.readable || j.compactionFailed || !j.folderTaken) return;
  const std::string reason = Compact(fs, j);
  if (reason.empty()) return;
  // The old journal is still whole; it is left to grow until the next run tries again.
  j.compactionFailed = true;
  AddText(notice, "Undo history not compacted: " + reason);
}

}  // namespace

void AddText(std::string& notice, std::string_view text) {
  if (!notice.empty()) notice += "  ";
  notice += text;
}

std::optional<JournalEntry> ReadEntryFrom(RawFile& file, const JournalEntry& header) {
  if (header.recordOffset < 0) return std::nullopt;
  JournalBytes start(9);
  if (file.ReadAt(header.recordOffset, start) != 9) return std::nullopt;
  JournalBytes record(RecordLength(start));
  if (record.empty() ||
      file.ReadAt(header.recordOffset, record) != static_cast<long>(record.size()))
    return std::nullopt;
  std::optional<JournalEntry> entry = DecodeEntryRecord(record);
  if (!entry || entry->id != header.id) return std::nullopt;
  entry->recordOffset = header.recordOffset;
  return entry;
}

Journal::Journal() : random_(std::random_device{}()) {}

Journal::Journal(const Journal& other) {
  *this = other;
}

Journal& Journal::operator=(const Journal& other) {
  if (this == &other) return *this;
  directory = other.directory;
  limits = other.limits;
  history = other.history;
  pending = other.pending;
  workingDirectory = other.workingDirectory;
  readable = other.readable;
  compactionFailed = other.compactionFailed;
  unsynced = other.unsynced;
  unavailableShown = other.unavailableShown;
  fileEntries = other.fileEntries;
  fileBytes = other.fileBytes;
  refused = other.refused;
  folderTaken = other.folderTaken;
  fileSeen = other.fileSeen;
  entryFile = RawFile();
  entryOpen = false;
  openEntry = other.openEntry;
  random_ = other.random_;
  return *this;
}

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
  // A relative state home is no state home at all.
  if (xdgStateHome != nullptr && *xdgStateHome == '/')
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

std::optional<JournalEntry> ReadJournalEntry(FileSystem& fs, Journal& j,
                                             const JournalEntry& header) {
  RawFile file;
  if (OpenForEntries(fs, j, file) < 0) return std::nullopt;
  return ReadEntryFrom(file, header);
}

JournalEntryReader::JournalEntryReader(FileSystem& fs, Journal& j) {
  (void)OpenForEntries(fs, j, file_);
}

std::optional<JournalEntry> JournalEntryReader::Read(const JournalEntry& header) {
  if (!file_.IsOpen()) return std::nullopt;
  return ReadEntryFrom(file_, header);
}

int ReadJournalHistory(FileSystem& fs, Journal& j) {
  j.readOnly = true;
  j.history = {};
  RawFile file;
  if (const int r = OpenForEntries(fs, j, file); r < 0) return r == -ENOTDIR ? -ENOENT : r;
  JournalReplayer replayer(j.limits);
  int damaged = 0;
  const long long read = ScanJournalRecords(
      [&file](long long offset, std::span<std::uint8_t> out) { return file.ReadAt(offset, out); },
      false, [&replayer](JournalRecord&& r) { replayer.Take(std::move(r)); }, damaged);
  if (read < 0) return static_cast<int>(read);
  replayer.Finish();
  j.history = std::move(replayer.history);
  return 0;
}

void OpenJournal(FileSystem& fs, Journal& j, std::string& notice) {
  if (j.directory.empty()) return;
  if (std::string cwd; fs.CurrentDirectory(cwd) == 0) j.workingDirectory = cwd;
  RawFile file;
  if (const int t = OpenJournalFile(fs, j, false, file); t < 0) {
    // No journal yet is the normal start; one that cannot be opened is left alone.
    if (t == -ENOENT) return;
    j.readable = false;
    AddText(notice, "Undo not available: " + TakeReason(j, t));
    j.unavailableShown = true;
    return;
  }
  JournalReplayer replayer(j.limits);
  int damaged = 0;
  const long long read = ScanJournalRecords(
      [&file](long long offset, std::span<std::uint8_t> out) { return file.ReadAt(offset, out); },
      false, [&replayer](JournalRecord&& r) { replayer.Take(std::move(r)); }, damaged);
  if (read < 0) {
    // One that cannot be read is never rewritten from what this run knows.
    j.readable = false;
    return;
  }
  replayer.Finish();
  j.history = std::move(replayer.history);
  j.fileEntries = replayer.committed;
  FileStatus status;
  j.fileBytes = file.Status(status) == 0 ? status.size : read;
  if (damaged > 0) AddText(notice, "Damaged journal entries ignored: " + std::to_string(damaged));
  // Newest first, so that an older change of the same place is undone over what a newer one
  // put back.
  for (auto it = replayer.interrupted.rbegin(); it != replayer.interrupted.rend(); ++it)
    RecoverInterruptedChange(fs, j, file, *it, notice);
  std::reverse(j.pending.begin(), j.pending.end());  // in file order again
  file.Close();
  // A rewrite drops the damaged bytes, so they are reported once.
  if (damaged > 0 || OverLimits(j)) CompactOnce(fs, j, notice);
}

bool BeginJournalEntry(FileSystem& fs, Journal& j, JournalEntry& entry, std::string& reason) {
  if (j.directory.empty()) {
    reason = "no folder for the journal";
    return false;
  }
  if (const int t = OpenJournalFile(fs, j, true, j.entryFile); t < 0) {
    reason = TakeReason(j, t);
    return false;
  }
  entry.id = j.NewId();
  entry.recordOffset = j.fileBytes;
  const JournalBytes bytes = EncodeEntry(entry);
  int r = j.entryFile.WriteAll(j.fileBytes, bytes);
  if (r == 0) r = j.entryFile.Sync();
  if (r < 0) {
    j.entryFile.Close();
    reason = ReasonText(-r);
    return false;
  }
  j.entryOpen = true;
  j.openEntry = entry.id;
  j.fileBytes += static_cast<long long>(bytes.size());
  j.unsynced = false;
  return true;
}

bool CommitJournalEntry(FileSystem&, Journal& j, std::string& reason) {
  if (!j.entryOpen) {
    reason = "the journal is not open";
    return false;
  }
  j.entryOpen = false;
  const JournalBytes mark = EncodeMark(RecordType::kCommit, j.openEntry);
  int r = j.entryFile.WriteAll(j.fileBytes, mark);
  if (const int c = j.entryFile.Close(); r == 0) r = c;
  if (r < 0) {
    reason = ReasonText(-r);
    return false;
  }
  ++j.fileEntries;
  j.fileBytes += static_cast<long long>(mark.size());
  j.unsynced = true;
  return true;
}

void CompactJournalIfDue(FileSystem& fs, Journal& j, std::string& notice) {
  if (OverLimits(j)) CompactOnce(fs, j, notice);
}

void EndJournalEntry(FileSystem&, Journal& j) {
  if (!j.entryOpen) return;
  j.entryOpen = false;
  const JournalBytes mark = EncodeMark(RecordType::kEnd, j.openEntry);
  if (j.entryFile.WriteAll(j.fileBytes, mark) == 0) {
    j.fileBytes += static_cast<long long>(mark.size());
    j.unsynced = true;
  }
  j.entryFile.Close();
}

void LeaveJournalEntryOpen(FileSystem&, Journal& j) {
  // No mark: the entry stays open in the file, and the next start's recovery completes it.
  if (!j.entryOpen) return;
  j.entryOpen = false;
  j.entryFile.Close();
}

void FlushJournal(FileSystem& fs, Journal& j) {
  if (!j.unsynced) return;
  RawFile file;
  if (OpenJournalFile(fs, j, false, file) == 0 && file.Sync() == 0) j.unsynced = false;
}

}  // namespace velmorant
