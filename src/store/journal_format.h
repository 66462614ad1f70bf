#pragma once
// The change journal's contents and its bytes on disk.
//
// The journal is a sequence of records, each one framed so that a reader can tell a whole
// record from a damaged or a short one:
//
//   offset  length  contents
//   0       4       "VMJ" and the format number 1
//   4       1       record type: 1 entry, 2 commit mark, 3 end mark
//   5       4       payload length n (at most 64 KiB)
//   9       n       payload
//   9 + n   4       CRC-32 (IEEE) of the bytes from offset 4 up to the end of the payload
//
// Numbers are little-endian. An entry describes one change of one or two memory files before
// it is made: its id, what kind of change (a function, or the undo or redo of an earlier
// entry), the files as opened (name, path, device and inode) and every range it writes with
// the range's old and new bytes. A commit mark (payload: the entry's id) follows once the
// change is written; an end mark says that an entry will never be committed (rolled back, or
// given up after a failure). A reader skips what is not a whole record and counts it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace velmorant {

using JournalBytes = std::vector<std::uint8_t>;

// The functions that change memory files.
enum class JournalFunction : std::uint8_t {
  kNameBank = 1,
  kNameSound = 2,
  kInsertSound = 3,
  kSwapSound = 4,
  kClearSound = 5,
  kLoadSound = 6,
};
// "Name Bank", "Insert Sound", ... (as the function line names them).
std::string_view FunctionName(JournalFunction function);

enum class ChangeKind : std::uint8_t {
  kChange = 0,  // the function itself
  kUndo = 1,    // writes the old bytes of the entry `target` back
  kRedo = 2,    // writes the new bytes of the entry `target` again
};

struct JournalFile {
  std::string name;  // as the memo table held it (for messages)
  std::string path;  // as it was opened
  FileIdentity identity;
  bool operator==(const JournalFile&) const = default;
};

struct JournalRange {
  std::uint8_t file = 0;   // index into the entry's files
  long long position = 0;  // 1-based, as the program addresses memory files
  JournalBytes oldBytes;   // what the range held before the change
  JournalBytes newBytes;   // what the change writes (as many bytes)
  bool operator==(const JournalRange&) const = default;
};

struct JournalEntry {
  std::uint64_t id = 0;
  ChangeKind kind = ChangeKind::kChange;
  JournalFunction function = JournalFunction::kInsertSound;
  std::uint64_t target = 0;  // the entry undone or redone; 0 for a function's own change
  std::vector<JournalFile> files;
  std::vector<JournalRange> ranges;
  bool operator==(const JournalEntry&) const = default;
};

enum class RecordType : std::uint8_t { kEntry = 1, kCommit = 2, kEnd = 3 };

inline constexpr std::size_t kMaxJournalPayload = 64 * 1024;

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

// The record of an entry, and of a commit or an end mark.
JournalBytes EncodeEntry(const JournalEntry& entry);
JournalBytes EncodeMark(RecordType type, std::uint64_t id);
// The length of EncodeEntry's result without encoding.
std::size_t EncodedEntrySize(const JournalEntry& entry);
inline constexpr std::size_t kEncodedMarkSize = 13 + 8;

struct JournalRecord {
  RecordType type = RecordType::kEntry;
  std::uint64_t id = 0;  // the entry's own id, or the id a mark refers to
  JournalEntry entry;    // for kEntry
};

struct JournalScan {
  std::vector<JournalRecord> records;
  int damaged = 0;  // stretches of bytes that were no whole record, each counted once
};

// Reads every whole record; a stretch that does not frame, check and decode as a record (a
// failed checksum, a short record at the end, bytes of anything else) is skipped up to the
// next record that does.
JournalScan ScanJournal(std::span<const std::uint8_t> bytes);

// How much of the history is kept: at most `keepEntries` entries and `keepBytes` of them; the
// oldest go first. The file is rewritten down to that once it holds more than
// `compactEntries` committed entries or `compactBytes` (the slack makes the rewrite rare).
struct JournalLimits {
  std::size_t keepEntries = 1000;
  std::size_t keepBytes = 4u << 20;
  std::size_t compactEntries = 1250;
  std::size_t compactBytes = 5u << 20;
};

// The committed changes that undo and redo work on: changes[0, done) are in force (the last
// of them is undone first); changes[done, end) have been undone and form the redo chain
// (changes[done] is redone first). Each element is a function's own change.
struct JournalHistory {
  std::vector<JournalEntry> changes;
  std::size_t done = 0;
  // What the changes take in the journal: each with its commit mark, an undone one with its
  // undo entry too (kept up to date by ApplyCommitted).
  std::size_t bytes = 0;
};

// Puts a committed entry into the history: a function's change drops the redo chain and is
// added; an undo or redo moves its target across, when it is the one next in line.
void ApplyCommitted(JournalHistory& history, JournalEntry entry, const JournalLimits& limits);

struct JournalReplay {
  JournalHistory history;
  // The last entry of the file when it has neither a commit nor an end mark: the change that
  // was being written when the program ended. (An earlier one without marks was given up by a
  // program that went on, and is not touched.)
  std::optional<JournalEntry> interrupted;
  std::size_t committed = 0;  // committed entries in the file
  int damaged = 0;
};
// The entries are moved out of the scan into the history.
JournalReplay ReplayJournal(JournalScan scan, const JournalLimits& limits);

// The bytes of a journal that holds just the history: each change with its commit mark, then
// the undo entries that put the redo chain back in place. `newId` gives the ids of those.
JournalBytes CompactedJournal(const JournalHistory& history,
                              const std::function<std::uint64_t()>& newId);
// The number of committed entries CompactedJournal writes.
std::size_t CompactedEntries(const JournalHistory& history);

}  // namespace velmorant
