/*
 * Gives read access to a journal's history, from memory or by replaying its file without
 * OpenJournal, which may append marks or rewrite the file.
 */
#include "store/history_access.h"

#include <fcntl.h>

#include <cerrno>

namespace velmorant {

std::optional<JournalEntry> HistoryEntry(FileSystem&, Journal& journal, std::size_t index) {
  const JournalHistory& h = journal.history;
  if (index >= h.changes.size()) return std::nullopt;
  return h.changes[index];
}

long long HistoryTime(const JournalEntry&) {
  return 0;
}

std::size_t HistoryRangeLength(const JournalRange& range) {
  return range.newBytes.size();
}

bool ReadHistoryOnly(FileSystem& fs, Journal& journal, std::string& reason) {
  // Cleared first, so a failed read leaves an empty history and not an earlier one.
  journal.history = {};
  if (journal.directory.empty()) return true;
  const int fd = fs.Open(journal.FilePath(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  if (fd == -ENOENT || fd == -ENOTDIR) return true;
  if (fd < 0) {
    reason = ReasonText(-fd);
    return false;
  }
  JournalBytes bytes;
  int error = 0;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + (256 << 10));
    const long n = fs.ReadAt(fd, bytes.data() + at, 256 << 10, static_cast<long long>(at));
    // Drops the unfilled tail, so ScanJournal sees only bytes read; after a short read the next
    // one continues at the new end.
    bytes.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n < 0) error = static_cast<int>(-n);
    if (n <= 0) break;
  }
  fs.Close(fd);
  if (error != 0) {
    reason = ReasonText(error);
    return false;
  }
  // Only the history is taken: an interrupted entry is neither committed nor undone here.
  journal.history = ReplayJournal(ScanJournal(bytes), journal.limits).history;
  return true;
}

}  // namespace velmorant
