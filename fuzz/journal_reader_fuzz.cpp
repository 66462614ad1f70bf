// The journal reader on any bytes: every record it takes is one the writer could have made
// (each entry written again reads back the same), the history it builds keeps within its
// limits and survives a rewrite unchanged, and start-up on such a journal closes every file
// and writes into a memory file only inside the ranges of the interrupted entries.

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz_program.h"
#include "store/journal/journal.h"
#include "store/journal/journal_format.h"
#include "store/memory_file.h"

using namespace velmorant;

namespace {

const std::string kMemoryFile = "/fuzz/A.tm";
const std::string kJournalFolder = "/fuzz-state/velmorant";

void CheckEntry(const JournalEntry& e) {
  FUZZ_CHECK(!e.files.empty() && !e.ranges.empty());
  for (const JournalRange& r : e.ranges) {
    FUZZ_CHECK(r.file < e.files.size());
    FUZZ_CHECK(r.oldBytes.size() == r.newBytes.size());
    FUZZ_CHECK(PlaceOfRange(r.position, static_cast<long long>(r.newBytes.size())));
  }
  const JournalScan again = ScanJournal(EncodeEntry(e));
  FUZZ_CHECK(again.damaged == 0 && again.records.size() == 1);
  FUZZ_CHECK(again.records[0].entry == e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const JournalScan scan = ScanJournal(bytes);
  std::set<std::uint64_t> ids;
  for (const JournalRecord& record : scan.records) {
    FUZZ_CHECK(record.id != 0);
    ids.insert(record.id);
    if (record.type == RecordType::kEntry) CheckEntry(record.entry);
  }

  JournalLimits limits;
  limits.keepEntries = 8;  // small, so that inputs of a few KB reach the limit
  const JournalReplay replay = ReplayJournal(scan, limits);
  const JournalHistory& h = replay.history;
  FUZZ_CHECK(h.done <= h.changes.size() && h.changes.size() <= limits.keepEntries);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < h.changes.size(); ++i) {
    FUZZ_CHECK(h.changes[i].kind == ChangeKind::kChange);
    kept += (i < h.done ? 1 : 2) * (EncodedEntrySize(h.changes[i]) + kEncodedMarkSize);
  }
  FUZZ_CHECK(h.bytes == kept);

  std::uint64_t next = 1;
  auto newId = [&] {
    while (ids.count(next)) ++next;
    return next++;
  };
  // The history holds headers; the rewrite reads each change's bytes back from the scan.
  auto load = [&scan](const JournalEntry& header) -> std::optional<JournalEntry> {
    for (const JournalRecord& record : scan.records)
      if (record.type != RecordType::kCommit && record.type != RecordType::kEnd &&
          record.id == header.id && record.offset == header.recordOffset)
        return record.entry;
    return std::nullopt;
  };
  const std::optional<JournalBytes> compacted = CompactedJournal(h, newId, load);
  FUZZ_CHECK(compacted);
  const JournalReplay rewritten = ReplayJournal(ScanJournal(*compacted), limits);
  FUZZ_CHECK(rewritten.damaged == 0 && !rewritten.interrupted);
  FUZZ_CHECK(rewritten.history.changes == h.changes && rewritten.history.done == h.done);
  FUZZ_CHECK(rewritten.committed == CompactedEntries(h));

  // Start-up on it, with a memory file under a name an entry may give.
  fuzzing::FuzzProgram fx;
  // Only an interrupted entry writes a memory file; the file is made for those inputs alone.
  const std::vector<std::uint8_t> memory(replay.pending.empty() ? 0 : 242384, 0x5A);
  fx.files.files[kMemoryFile] = memory;
  fx.files.files[kJournalFolder + "/journal"].assign(data, data + size);
  fx.state.journal.directory = kJournalFolder;
  std::string notice;
  OpenJournal(fx.files, fx.state.journal, notice);
  FUZZ_CHECK(fx.files.openCount == 0);
  // Outside the interrupted entries' ranges in that file, every byte is as it was.
  std::vector<std::uint8_t> outside = fx.files.files[kMemoryFile];
  FUZZ_CHECK(outside.size() >= memory.size());
  for (const JournalEntry& pending : replay.pending) {
    for (const JournalRange& r : pending.ranges) {
      if (pending.files[r.file].path != kMemoryFile) continue;
      const std::size_t from = static_cast<std::size_t>(r.position - 1);
      for (std::size_t i = from; i < from + r.oldBytes.size() && i < outside.size(); ++i)
        outside[i] = i < memory.size() ? memory[i] : 0;
    }
  }
  outside.resize(memory.size());
  FUZZ_CHECK(outside == memory);
  return 0;
}
