#include <algorithm>
#include <utility>

#include "store/journal/journal_format.h"

// The history that undo and redo work on, built from the journal's records, and the journal
// that a rewrite makes of it.

namespace velmorant {

namespace {

// What one change takes in the journal: its entry and its commit mark.
std::size_t ChangeBytes(const JournalEntry& e) {
  return EncodedEntrySize(e) + kEncodedMarkSize;
}

void Trim(JournalHistory& h, const JournalLimits& limits) {
  std::size_t drop = 0;
  while (drop < h.changes.size() &&
         (h.changes.size() - drop > limits.keepEntries || h.bytes > limits.keepBytes)) {
    h.bytes -= (h.done > 0 ? 1 : 2) * ChangeBytes(h.changes[drop]);
    ++drop;
    if (h.done > 0) --h.done;
  }
  h.changes.erase(h.changes.begin(), h.changes.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace

void ApplyCommitted(JournalHistory& h, JournalEntry entry, const JournalLimits& limits) {
  switch (entry.kind) {
    case ChangeKind::kChange:
      for (std::size_t i = h.done; i < h.changes.size(); ++i)
        h.bytes -= 2 * ChangeBytes(h.changes[i]);
      h.changes.resize(h.done);
      DropBytes(entry);
      h.bytes += ChangeBytes(entry);
      h.changes.push_back(std::move(entry));
      h.done = h.changes.size();
      Trim(h, limits);
      break;
    case ChangeKind::kUndo: {
      // Usually the last change in force. An older one (undone from the history, where no
      // later change in force touched its ranges) moves past those later ones to the head of
      // the redo chain: the changes commute, and the next redo writes it again.
      const auto inForce = h.changes.begin() + static_cast<std::ptrdiff_t>(h.done);
      const auto it = std::find_if(h.changes.begin(), inForce, [&entry](const JournalEntry& c) {
        return c.id == entry.target;
      });
      if (it == inForce) break;
      std::rotate(it, it + 1, inForce);
      --h.done;
      h.bytes += ChangeBytes(h.changes[h.done]);
      break;
    }
    case ChangeKind::kRedo:
      if (h.done < h.changes.size() && h.changes[h.done].id == entry.target) {
        h.bytes -= ChangeBytes(h.changes[h.done]);
        ++h.done;
      }
      break;
  }
}

void JournalReplayer::Take(JournalRecord&& record) {
  auto find = [this](std::uint64_t id) {
    return std::find_if(pending_.begin(), pending_.end(),
                        [id](const JournalEntry& e) { return e.id == id; });
  };
  switch (record.type) {
    case RecordType::kEntry:
      pending_.push_back(std::move(record.entry));
      break;
    case RecordType::kSettledEntry:
      ApplyCommitted(history, std::move(record.entry), limits_);
      ++committed;
      break;
    case RecordType::kSpentEntry:
      break;
    case RecordType::kCommit:
      if (auto it = find(record.id); it != pending_.end()) {
        ApplyCommitted(history, std::move(*it), limits_);
        ++committed;
        pending_.erase(it);
      }
      break;
    case RecordType::kEnd:
      if (auto it = find(record.id); it != pending_.end()) pending_.erase(it);
      break;
  }
}

void JournalReplayer::Finish() {
  interrupted = std::move(pending_);
  pending_.clear();
}

JournalReplay ReplayJournal(JournalScan scan, const JournalLimits& limits) {
  JournalReplayer replayer(limits);
  for (JournalRecord& record : scan.records) replayer.Take(std::move(record));
  replayer.Finish();
  JournalReplay replay;
  replay.damaged = scan.damaged;
  replay.history = std::move(replayer.history);
  replay.committed = replayer.committed;
  replay.pending = std::move(replayer.interrupted);
  if (!replay.pending.empty()) replay.interrupted = replay.pending.back();
  return replay;
}

std::size_t CompactedEntries(const JournalHistory& h) {
  return h.changes.size() + (h.changes.size() - h.done);
}

std::optional<JournalBytes> CompactedJournal(
    const JournalHistory& h, const std::function<std::uint64_t()>& newId,
    const std::function<std::optional<JournalEntry>(const JournalEntry&)>& load,
    std::vector<long long>* offsets) {
  JournalBytes out;
  auto append = [&out](const JournalBytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  auto whole = [&load](const JournalEntry& e) -> std::optional<JournalEntry> {
    if (e.ranges.empty() || !e.ranges[0].oldBytes.empty()) return e;
    if (!load) return std::nullopt;
    return load(e);
  };
  if (offsets) offsets->clear();
  std::vector<JournalEntry> redo;  // the redo chain's changes, with their bytes
  for (std::size_t i = 0; i < h.changes.size(); ++i) {
    std::optional<JournalEntry> change = whole(h.changes[i]);
    if (!change) return std::nullopt;
    if (offsets) offsets->push_back(static_cast<long long>(out.size()));
    append(EncodeEntry(*change));
    append(EncodeMark(RecordType::kCommit, change->id));
    if (i >= h.done) redo.push_back(std::move(*change));
  }
  // The redo chain: undone again from its newest change back, as the undos happened.
  for (auto it = redo.rbegin(); it != redo.rend(); ++it) {
    JournalEntry undo = *it;
    undo.id = newId();
    undo.kind = ChangeKind::kUndo;
    undo.target = it->id;
    for (JournalRange& r : undo.ranges) std::swap(r.oldBytes, r.newBytes);
    append(EncodeEntry(undo));
    append(EncodeMark(RecordType::kCommit, undo.id));
  }
  return out;
}

}  // namespace velmorant
