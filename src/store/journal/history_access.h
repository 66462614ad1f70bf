#pragma once
// Every look the list of changes takes at the entries of the journal's history: the whole entry
// of a history element (its ranges' old and new bytes, read from the journal file), its time, a
// range's length from its header, and the history of a journal read without taking it (for a
// command that only reads). Kept in one place, so that how the journal holds its entries can
// change under it.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/files/file_system.h"
#include "store/journal/journal.h"

namespace velmorant {

// The whole entries of a history, read through one open of the journal file.
class HistoryEntries {
 public:
  HistoryEntries(FileSystem& fs, Journal& journal);
  // The whole entry of history element `index`; nullopt when the journal no longer holds it.
  std::optional<JournalEntry> Whole(std::size_t index);

 private:
  const JournalHistory& history_;
  JournalEntryReader reader_;
};

// When the change was made: seconds since 1970 (UTC); 0 when the journal does not know.
long long HistoryTime(const JournalEntry& header);
// The length of a range, from a history element's header.
std::size_t HistoryRangeLength(const JournalRange& range);

// Reads the history of the journal in `journal.directory` without creating, locking, writing or
// recovering anything. True with an empty history when there is no journal; false, with the
// reason, when there is one that cannot be read or is not to be trusted.
bool ReadHistoryOnly(FileSystem& fs, Journal& journal, std::string& reason);

}  // namespace velmorant
