#include "store/journal/journal_recovery.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/failure.h"
#include "platform/files/file.h"

namespace velmorant {

namespace {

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

std::string FileNames(const JournalEntry& e, const std::vector<bool>& which) {
  std::string names;
  for (std::size_t f = 0; f < e.files.size(); ++f) {
    if (!which[f]) continue;
    if (!names.empty()) names += " / ";
    names += e.files[f].name;
  }
  return names;
}

// Rewrites the entry's record in place as spent or settled, and flushes it: the decision about
// an interrupted change needs no room on the disk. False when the file could not take it.
bool Settle(RawFile& file, const JournalEntry& e, RecordType type) {
  JournalBytes header(9);
  if (file.ReadAt(e.recordOffset, header) != 9) return false;
  JournalBytes record(RecordLength(header));
  if (record.empty() || file.ReadAt(e.recordOffset, record) != static_cast<long>(record.size()))
    return false;
  return file.WriteAll(e.recordOffset, SettledRecord(record, type)) == 0 && file.Sync() == 0;
}

bool MissingFile(int failureCode) {
  return failureCode == code::kFileNotFound || failureCode == code::kPathNotFound ||
         failureCode == code::kDiskNotReady || failureCode == code::kDeviceUnavailable;
}

// What a range of an interrupted change holds now.
enum class Held { kOld, kNew, kBetween, kOther };

Held Classify(const JournalRange& r, const JournalBytes& now) {
  if (now == r.oldBytes) return Held::kOld;
  if (now == r.newBytes) return Held::kNew;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != r.oldBytes[i] && now[i] != r.newBytes[i]) return Held::kOther;
  return Held::kBetween;
}

}  // namespace

// Settles one interrupted change. Its files are opened by their paths as any write opens a
// memory file, and taken for the entry's files when they are regular files with the recorded
// inode (a medium mounted again may come back under another device number) and a length the
// change could have left. Then each range is undone while each of its bytes still holds its old
// or its new value; a range that holds anything else was changed since and is left alone. A
// change whose every range holds its new bytes was written whole: it is kept and committed.
void RecoverInterruptedChange(FileSystem& fs, Journal& j, RawFile& journal,
                              const JournalEntry& header, std::string& notice) {
  const std::optional<JournalEntry> loaded = ReadEntryFrom(journal, header);
  if (!loaded) return;
  const JournalEntry& e = *loaded;
  const std::string what = EntryFunction(e);
  std::vector<std::optional<File>> files(e.files.size());
  std::vector<bool> changed(e.files.size(), false), restored(e.files.size(), false);
  try {
    for (std::size_t f = 0; f < e.files.size(); ++f) {
      try {
        files[f].emplace(File::OpenExisting(fs, e.files[f].path, true));
      } catch (const Failure& failure) {
        if (!MissingFile(failure.Code())) throw;
        // It waits for its file: a medium that is not plugged in, a folder not mounted yet.
        AddText(notice, "Interrupted change pending: " + e.files[f].name + " is not there");
        j.pending.push_back(header);
        return;
      }
      const FileStatus& status = files[f]->Status();
      long long after = e.files[f].size;
      for (const JournalRange& r : e.ranges)
        if (r.file == f)
          after = std::max(after, r.position - 1 + static_cast<long long>(r.Length()));
      const bool sizeFits =
          e.files[f].size < 0 || status.size == e.files[f].size || status.size == after;
      if (status.type != FileType::kRegular || status.identity.inode != e.files[f].identity.inode ||
          !sizeFits)
        changed[f] = true;
    }
    std::vector<Held> held(e.ranges.size(), Held::kOther);
    std::vector<JournalBytes> now(e.ranges.size());
    bool whole = true;
    for (std::size_t k = 0; k < e.ranges.size(); ++k) {
      const JournalRange& r = e.ranges[k];
      if (changed[r.file]) {
        whole = false;
        continue;
      }
      now[k].resize(r.Length());
      files[r.file]->ReadAt(r.position, now[k]);
      held[k] = Classify(r, now[k]);
      whole = whole && held[k] == Held::kNew;
    }
    if (whole) {
      // Kept as it stands, as the user last saw it: it is committed now, and undoable.
      if (Settle(journal, e, RecordType::kSettledEntry)) {
        ApplyCommitted(j.history, e, j.limits);
        ++j.fileEntries;
      }
      return;
    }
    for (std::size_t k = 0; k < e.ranges.size(); ++k) {
      const JournalRange& r = e.ranges[k];
      if (held[k] == Held::kOther) {
        changed[r.file] = true;
        continue;
      }
      if (held[k] != Held::kOld) files[r.file]->WriteAt(r.position, r.oldBytes);
      restored[r.file] = true;
    }
    for (std::size_t f = 0; f < files.size(); ++f)
      if (restored[f]) files[f]->Sync();
    for (std::optional<File>& f : files) f->Close();
  } catch (const Failure& failure) {
    // The entry stays as it is: the next start tries again.
    AddText(notice, "Interrupted change not undone: " + what + ", " +
                        FileNames(e, std::vector<bool>(e.files.size(), true)) + " (" +
                        std::string(FailureMessage(failure.Code())) + ")");
    j.pending.push_back(header);
    return;
  }
  Settle(journal, e, RecordType::kSpentEntry);
  for (std::size_t f = 0; f < e.files.size(); ++f) {
    if (changed[f]) restored[f] = false;
  }
  if (std::find(restored.begin(), restored.end(), true) != restored.end())
    AddText(notice, "Interrupted change undone: " + what + ", " + FileNames(e, restored));
  for (std::size_t f = 0; f < e.files.size(); ++f) {
    if (changed[f])
      AddText(notice, "Interrupted change not undone: " + e.files[f].name + " has changed since");
  }
}

}  // namespace velmorant
