#pragma once
// The journal's history as a list of changes, newest first: for each change its function, its
// places with the names before and after, when it was made, and whether it can be undone now.
//
// A change in force can be undone on its own when no later change in force wrote any byte of
// its ranges (the later ones are then independent of it, and undoing it leaves them as they
// are) and its files still hold what it left there. An undone change waits in the redo chain.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "store/journal/journal.h"

namespace velmorant {

enum class UndoState {
  kUndoable,      // no later change touched it and its files hold what it left
  kTouchedLater,  // a later change in force wrote over one of its ranges
  kFileChanged,   // a file is gone, is another file, or no longer holds what it left
  kUndone,        // undone already: in the redo chain
  kUnreadable,    // the journal no longer holds its bytes whole
};

// One place of a change: a bank (its name, or all its records) or one sound.
struct HistoryPlace {
  int file = 0;  // index into the change's files
  int user = 0;  // 0 for a range that names no place of the layout
  int bank = 0;
  int sound = 0;  // 0 for the bank
  // The name fields of the range's old and new bytes (code page 850), as the name tables
  // hold them: a sound name's bytes below 32 as blanks.
  std::string before;
  std::string after;
};

struct HistoryChange {
  std::size_t index = 0;  // in the journal's history
  JournalFunction function = JournalFunction::kInsertSound;
  long long time = 0;  // seconds since 1970 (UTC); 0 when not known
  std::vector<JournalFile> files;
  std::vector<HistoryPlace> places;
  UndoState state = UndoState::kUndoable;
  std::string touchedAt;  // kTouchedLater: the place a later change touched ("A.tm 1 03 2")
};

// The history, newest first.
std::vector<HistoryChange> ListHistory(FileSystem& fs, Journal& journal);

// For history element `index`, in force: the place ("A.tm 1 03 2") of its first range that a
// later change in force wrote over, or nullopt when none did.
std::optional<std::string> TouchedLater(const JournalHistory& history, std::size_t index);

// "A.tm 1 03 2" for a sound, "A.tm 1 03" for a bank, the file's name alone for a range that
// names no place.
std::string HistoryPlaceText(const HistoryChange& change, const HistoryPlace& place);
std::string RangePlaceText(const JournalEntry& entry, const JournalRange& range);

}  // namespace velmorant
