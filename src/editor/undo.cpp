#include "editor/undo.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files/drives.h"
#include "platform/files/file.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/change_history.h"
#include "store/journal/journal.h"
#include "store/memory_file.h"

namespace velmorant {

namespace {

// "A.tm 1 03 2" for a sound, "A.tm 1 03" for a bank name.
std::string PlaceText(const JournalEntry& e, const JournalRange& r) {
  const std::optional<RangePlace> place =
      PlaceOfRange(r.position, static_cast<long long>(r.newBytes.size()));
  std::string text = e.files[r.file].name;
  if (!place) return text;
  char numbers[32];
  if (place->kind == RangePlace::Kind::kBankName) {
    std::snprintf(numbers, sizeof numbers, " %d %02d", place->user, place->bank);
  } else {
    std::snprintf(numbers, sizeof numbers, " %d %02d %d", place->user, place->bank, place->sound);
  }
  return text + numbers;
}

// Whether the entry writes all eight records of the bank that a range lies in, in that
// range's file: a change of the whole bank.
bool WritesWholeBank(const JournalEntry& e, const JournalRange& range) {
  const auto place = PlaceOfRange(range.position, static_cast<long long>(range.newBytes.size()));
  if (!place) return false;
  int records = 0;
  for (const JournalRange& r : e.ranges) {
    const auto other = PlaceOfRange(r.position, static_cast<long long>(r.newBytes.size()));
    if (r.file == range.file && other && other->kind == RangePlace::Kind::kRecord &&
        other->user == place->user && other->bank == place->bank)
      ++records;
  }
  return records == kSoundsPerBank;
}

// "Insert Sound, A.tm 1 03 2", "Swap Sound, A.tm 1 03 2 / B.tm 2 16 8"; a whole bank is named
// once, as its bank: "Swap Sound, A.tm 1 03 / B.tm 2 16".
std::string Summary(const JournalEntry& e) {
  std::string text(FunctionName(e.function));
  text += ", ";
  std::vector<std::string> places;
  for (const JournalRange& r : e.ranges) {
    const auto at = PlaceOfRange(r.position, static_cast<long long>(r.newBytes.size()));
    const bool wholeBank = WritesWholeBank(e, r);
    std::string place = PlaceText(e, r);
    if (wholeBank) {
      char numbers[32];
      std::snprintf(numbers, sizeof numbers, " %d %02d", at->user, at->bank);
      place = e.files[r.file].name + numbers;
    }
    // The bank's name and its records stand for the bank once.
    const bool ofBank = wholeBank || (at && at->kind == RangePlace::Kind::kBankName);
    if (ofBank && std::find(places.begin(), places.end(), place) != places.end()) continue;
    places.push_back(place);
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) text += " / ";
    text += places[i];
  }
  return text;
}

std::string AsName(const JournalBytes& bytes) {
  return std::string(bytes.begin(), bytes.begin() + kNameLength);
}

// The identity of each memo's file, for the memos that hold one that can be found.
std::vector<std::optional<FileIdentity>> MemoIdentities(Program& p) {
  std::vector<std::optional<FileIdentity>> ids(kMaxMemos + 1);
  for (int m = 1; m <= kMaxMemos; ++m) {
    const std::string& name = p.state.memoTable.memos[static_cast<std::size_t>(m)].fileName;
    if (name.empty()) continue;
    try {
      FileStatus status;
      if (p.files.PathStatus(p.drives.Resolve(name), status) == 0)
        ids[static_cast<std::size_t>(m)] = status.identity;
    } catch (const Failure&) {
      // A drive letter with no medium behind it: not the file.
    }
  }
  return ids;
}

// Puts the bytes just written into the name tables of every memo loaded from that file (sound
// names as loading reads them: bytes below 32 as blanks), and moves the cursor to the first
// changed position whose file is loaded (the current memo when it is one of them).
void ShowWritten(Program& p, const JournalEntry& e, bool redo) {
  const std::vector<std::optional<FileIdentity>> ids = MemoIdentities(p);
  bool cursorMoved = false;
  for (const JournalRange& r : e.ranges) {
    const std::optional<RangePlace> place =
        PlaceOfRange(r.position, static_cast<long long>(r.newBytes.size()));
    if (!place) continue;
    const JournalBytes& written = redo ? r.newBytes : r.oldBytes;
    int cursorMemo = 0;
    for (int m = 1; m <= kMaxMemos; ++m) {
      const auto& id = ids[static_cast<std::size_t>(m)];
      if (!id || *id != e.files[r.file].identity) continue;
      Memo& memo = p.state.memoTable.memos[static_cast<std::size_t>(m)];
      if (place->kind == RangePlace::Kind::kBankName) {
        memo.bankNames[static_cast<std::size_t>(BankIndex(place->user, place->bank))] =
            AsName(written);
      } else {
        memo.soundNames[static_cast<std::size_t>(
            SoundIndex(place->user, place->bank, place->sound))] = SoundNameAsLoaded(written);
      }
      if (cursorMemo == 0 || m == p.state.editor.memo) cursorMemo = m;
    }
    if (cursorMoved || cursorMemo == 0) continue;
    p.state.editor.MoveTo({cursorMemo, place->user, place->bank,
                           place->kind == RangePlace::Kind::kBankName ? 1 : place->sound});
    cursorMoved = true;
  }
}

// Undoes (or redoes) history element `index`: the last change in force for Ctrl-Z, an older
// one from the history list, the head of the redo chain for Ctrl-Y.
void Revert(Program& p, bool redo, std::size_t index) {
  const JournalHistory& history = p.state.journal.history;
  // The later changes in force were made over what this one left: undoing it under them would
  // take their bytes away.
  if (!redo) {
    if (const std::optional<std::string> place = TouchedLater(history, index)) {
      p.console.Beep();
      AddNotice(p.state, "Cannot undo: a later change touched " + *place);
      return;
    }
  }
  // The whole entry, read from the journal (the history holds its header); a copy, as the
  // history moves when the change commits.
  const std::optional<JournalEntry> loaded =
      ReadJournalEntry(p.files, p.state.journal, history.changes[index]);
  if (!loaded) {
    p.console.Beep();
    AddNotice(p.state, redo ? "Cannot redo: the journal cannot be read"
                            : "Cannot undo: the journal cannot be read");
    return;
  }
  const JournalEntry& entry = *loaded;
  auto refuse = [&](const JournalFile& file) {
    p.console.Beep();
    AddNotice(p.state,
              std::string(redo ? "Cannot redo: " : "Cannot undo: ") + file.name + " has changed");
  };

  std::vector<std::optional<File>> files(entry.files.size());
  for (std::size_t i = 0; i < entry.files.size(); ++i) {
    const JournalFile& f = entry.files[i];
    try {
      files[i].emplace(File::OpenExisting(p.files, f.path, true));
    } catch (const Failure& failure) {
      if (failure.Code() != code::kFileNotFound && failure.Code() != code::kPathNotFound) throw;
      refuse(f);
      return;
    }
    // Only a regular file is the memory file that was changed (never a device put in its place).
    if (files[i]->Status().identity != f.identity ||
        files[i]->Status().type != FileType::kRegular) {
      refuse(f);
      return;
    }
  }
  std::vector<JournalBytes> now(entry.ranges.size());
  for (std::size_t k = 0; k < entry.ranges.size(); ++k) {
    const JournalRange& r = entry.ranges[k];
    now[k].resize(r.newBytes.size());
    files[r.file]->ReadAt(r.position, now[k]);
    if (now[k] != (redo ? r.oldBytes : r.newBytes)) {
      refuse(entry.files[r.file]);
      return;
    }
  }

  Change change(p, entry, redo ? ChangeKind::kRedo : ChangeKind::kUndo);
  for (std::size_t i = 0; i < entry.files.size(); ++i) change.AddFile(*files[i], entry.files[i]);
  for (std::size_t k = 0; k < entry.ranges.size(); ++k) {
    const JournalRange& r = entry.ranges[k];
    change.AddRange(r.file, FilePosition::Stored(r.position), now[k],
                    redo ? r.newBytes : r.oldBytes);
  }
  change.Write(ChangeTone::kFinished, [&] {
    for (std::optional<File>& f : files) f->Close();
    ShowWritten(p, entry, redo);
  });
  AddNotice(p.state, (redo ? "Redone: " : "Undone: ") + Summary(entry));
}

}  // namespace

void UndoChange(Program& p) {
  const JournalHistory& history = p.state.journal.history;
  if (history.done == 0) {
    p.console.Beep();
    AddNotice(p.state, "Nothing to undo");
    return;
  }
  Revert(p, false, history.done - 1);
}

void RedoChange(Program& p) {
  const JournalHistory& history = p.state.journal.history;
  if (history.done >= history.changes.size()) {
    p.console.Beep();
    AddNotice(p.state, "Nothing to redo");
    return;
  }
  Revert(p, true, history.done);
}

void UndoChangeAt(Program& p, std::size_t index) {
  const JournalHistory& history = p.state.journal.history;
  if (index >= history.changes.size()) return;
  if (index >= history.done) {
    p.console.Beep();
    AddNotice(p.state, "Undone already: Ctrl-Y redoes it");
    return;
  }
  Revert(p, false, index);
}

}  // namespace velmorant
