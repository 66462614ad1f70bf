/*
 * Answers the change list's questions by passing them on to the journal, whose loaded history
 * bounds the indexes.
 */
#include "store/journal/history_access.h"

#include <cerrno>

namespace velmorant {

// A failed open is not reported here; Whole then returns nullopt for every index.
HistoryEntries::HistoryEntries(FileSystem& fs, Journal& journal)
    : history_(journal.history), reader_(fs, journal) {}

std::optional<JournalEntry> HistoryEntries::Whole(std::size_t index) {
  if (index >= history_.changes.size()) return std::nullopt;
  return reader_.Read(history_.changes[index]);
}

long long HistoryTime(const JournalEntry& header) {
  return header.time;
}

std::size_t HistoryRangeLength(const JournalRange& range) {
  return range.Length();
}

bool ReadHistoryOnly(FileSystem& fs, Journal& journal, std::string& reason) {
  const int r = ReadJournalHistory(fs, journal);
  if (r == 0 || r == -ENOENT) return true;
  // An -EPERM from the file system itself leaves `refused` empty, so the errno text is given.
  reason = r == -EPERM && !journal.refused.empty() ? journal.refused : ReasonText(-r);
  return false;
}

}  // namespace velmorant
