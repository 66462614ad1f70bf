#pragma once
// The change journal's contents and its bytes on disk.
//
// The journal is a sequence of records, each one framed so that a reader can tell a whole
// record from a damaged or a short one:
//
//   offset  length  contents
//   0       4       "VMJ" and the format number 1
//   4       1       record type: 4 entry (1: an entry as the first writers made it, without
//                   time and sizes), 2 commit mark, 3 end mark, 5 spent entry, 6 settled entry
//   5       4       payload length n (at most 64 KiB)
//   9       n       payload
//   9 + n   4       CRC-32 (IEEE) of the bytes from offset 4 up to the end of the payload
//
// Numbers are little-endian. An entry describes one change of one or two memory files before
// it is made: its id, what kind of change (a function, or the undo or redo of an earlier
// entry), the files as opened (name, path, device and inode) and every range it writes with
// the range's old and new bytes; then the time of the change and each file's size before it.
// A commit mark (payload: the entry's id) follows once the change is written; an end mark
// says that an entry will never be committed (rolled back, or given up after a failure).
// Start-up settles an interrupted entry in place, by rewriting its type (and checksum): 5
// when it was rolled back or left alone, 6 when it was found written whole and is committed;
// this needs no room on the disk, so the decision holds even on a full disk. A reader skips
// what is not a whole record and counts it.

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
  long long size = -1;  // the file's length before the change; -1 when not known
  bool operator==(const JournalFile&) const = default;
};

struct JournalRange {
  std::uint8_t file = 0;   // index into the entry's files
  long long position = 0;  // 1-based, as the program addresses memory files
  JournalBytes oldBytes;   // what the range held before the change
  JournalBytes newBytes;   // what the change writes (as many bytes)
  // The range's length when its bytes are not held (an entry of the history, whose bytes stay
  // in the journal file until they are needed); 0 when oldBytes and newBytes hold them.
  std::size_t length = 0;
  std::size_t Length() const { return oldBytes.empty() ? length : oldBytes.size(); }
  bool operator==(const JournalRange&) const = default;
};

struct JournalEntry {
  std::uint64_t id = 0;
  ChangeKind kind = ChangeKind::kChange;
  JournalFunction function = JournalFunction::kInsertSound;
  std::uint64_t target = 0;  // the entry undone or redone; 0 for a function's own change
  std::vector<JournalFile> files;
  std::vector<JournalRange> ranges;
  long long time = 0;  // when the change was made: seconds since 1970 (UTC); 0 when not known
  // Where the entry's record begins in the journal file; -1 when it is in none. Where an entry
  // lies is no part of the change, so equality leaves it out.
  long long recordOffset = -1;
  bool operator==(const JournalEntry& other) const;
};

// The wire types 1 and 4 are both read as kEntry; an entry is always written as 4.
enum class RecordType : std::uint8_t {
  kEntry = 4,
  kCommit = 2,
  kEnd = 3,
  kSpentEntry = 5,    // an entry that start-up rolled back or left alone: never replayed
  kSettledEntry = 6,  // an entry that start-up found written whole: it carries its commit
};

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
  JournalEntry entry;    // for the entry types (its recordOffset set)
  long long offset = 0;  // where the record begins
  std::size_t length = 0;
  bool checked = true;  // its checksum was checked (not for an entry read without its bytes)
};

struct JournalScan {
  std::vector<JournalRecord> records;
  int damaged = 0;  // stretches of bytes that were no whole record, each counted once
};

// Gives a journal's bytes piece by piece: fills `out` with the bytes from `offset` on and
// returns how many it gave (fewer only at the end of the file, 0 past it), or -errno.
using JournalSource = std::function<long(long long offset, std::span<std::uint8_t> out)>;

// Reads every whole record in file order and hands each to `take`; a stretch that does not
// frame, check and decode as a record (a failed checksum, a short record at the end, bytes of
// anything else) is skipped up to the next record that does, and counted in `damaged`. With
// `keepBytes` false an entry comes without its ranges' old and new bytes (their lengths set):
// only its header and place are held, and its checksum is left for when its bytes are read. The
// work is linear in the journal's length, whatever it holds: a candidate record is checked for its
// frame and the shape of its payload first, and the checksums of candidates are limited to three
// passes over the bytes read (a journal made to defeat that has its later records skipped as
// damage). Returns the bytes read, or -errno.
long long ScanJournalRecords(const JournalSource& source, bool keepBytes,
                             const std::function<void(JournalRecord&&)>& take, int& damaged,
                             long long maxBytes = 64LL << 20);
// The same over bytes in memory, every entry with its bytes.
JournalScan ScanJournal(std::span<const std::uint8_t> bytes);

// The record at the start of `bytes` (at least its whole length), decoded with its bytes;
// nullopt when it is no whole, valid entry.
std::optional<JournalEntry> DecodeEntryRecord(std::span<const std::uint8_t> bytes);
// The length of a record from its first 9 bytes; 0 when they frame none.
std::size_t RecordLength(std::span<const std::uint8_t> header);
// The whole record of an entry (as read from the file) rewritten as spent or settled.
JournalBytes SettledRecord(std::span<const std::uint8_t> record, RecordType type);
// The entry without its ranges' bytes, their lengths kept.
void DropBytes(JournalEntry& entry);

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
// added (without its bytes, which stay in the journal file at its recordOffset); a redo moves
// its target across when it is the one next in line, an undo when its target is in force (an
// older one goes to the head of the redo chain).
void ApplyCommitted(JournalHistory& history, JournalEntry entry, const JournalLimits& limits);

// Builds the history from records in file order.
class JournalReplayer {
 public:
  explicit JournalReplayer(const JournalLimits& limits) : limits_(limits) {}
  void Take(JournalRecord&& record);
  JournalHistory history;
  // The entries with neither a commit nor an end mark, in file order: changes that were being
  // written when their program ended (or whose marks could not be written).
  std::vector<JournalEntry> interrupted;
  std::size_t committed = 0;  // committed entries in the file
  // Finishes: the entries left without marks go to `interrupted`.
  void Finish();

 private:
  const JournalLimits& limits_;
  std::vector<JournalEntry> pending_;
};

struct JournalReplay {
  JournalHistory history;
  // The newest entry of the file without a commit or an end mark (see `pending` for all).
  std::optional<JournalEntry> interrupted;
  std::vector<JournalEntry> pending;  // every entry without marks, in file order
  std::size_t committed = 0;          // committed entries in the file
  int damaged = 0;
};
// The entries are moved out of the scan into the history.
JournalReplay ReplayJournal(JournalScan scan, const JournalLimits& limits);

// The bytes of a journal that holds just the history: each change with its commit mark, then
// the undo entries that put the redo chain back in place. `newId` gives the ids of those.
// A change held without its bytes is read through `load` (nullopt from it: no journal is
// made, nullopt is returned). `offsets`, when given, receives where each change's entry lies.
std::optional<JournalBytes> CompactedJournal(
    const JournalHistory& history, const std::function<std::uint64_t()>& newId,
    const std::function<std::optional<JournalEntry>(const JournalEntry&)>& load = {},
    std::vector<long long>* offsets = nullptr);
// The number of committed entries CompactedJournal writes.
std::size_t CompactedEntries(const JournalHistory& history);

}  // namespace velmorant
