#pragma once
// Every look the list of changes takes at the entries of the journal's history: the whole entry
// of a history element (its ranges' old and new bytes), its time, a range's length, and the
// history of a journal read without taking the journal for the run (for a command that only
// reads). Kept in one place, so that how the journal holds its entries can change under it.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "store/journal.h"

namespace velmorant {

// The whole entry of history element `index`, with its ranges' bytes; nullopt when the journal
// no longer holds it whole.
std::optional<JournalEntry> HistoryEntry(FileSystem& fs, Journal& journal, std::size_t index);
// When the change was made: seconds since 1970 (UTC); 0 when the journal does not know.
long long HistoryTime(const JournalEntry& header);
// The length of a range, from a history element's header.
std::size_t HistoryRangeLength(const JournalRange& range);

// Reads the history of the journal in `journal.directory` without creating, locking, writing or
// recovering anything. True with an empty history when there is no journal; false, with the
// reason, when there is one that cannot be read.
bool ReadHistoryOnly(FileSystem& fs, Journal& journal, std::string& reason);

}  // namespace velmorant
