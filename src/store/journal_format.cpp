/*
 * Turns journal entries and marks into checksummed records and back, and rebuilds the undo and
 * redo history from them. Writing runs from EncodeEntry or EncodeMark through Frame. Reading runs
 * from ScanJournal through RecordAt and DecodeEntry, and ReplayJournal then pairs entries with
 * their marks and hands the committed ones to ApplyCommitted. The encoder, the decoder and
 * EncodedEntrySize must agree field by field, because the history's byte total is computed from
 * that size and not from written records.
 */
#include "store/journal_format.h"

#include <algorithm>
#include <array>
#include <map>

#include "store/memory_file.h"

namespace velmorant {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'V', 'M', 'J', 1};
constexpr std::size_t kHeaderSize = 9;  // magic, type, payload length
constexpr std::size_t kFrameSize = kHeaderSize + 4;
// EncodeEntry cuts names and paths to this length and Reader::Text accepts no longer one, so both
// sides depend on the same value.
constexpr std::size_t kMaxNameLength = 4096;
constexpr std::size_t kMaxFiles = 2;
// A swap of two whole banks: their two names and sixteen records.
constexpr std::size_t kMaxRanges = 2 * (1 + kSoundsPerBank);

// CRC-32 (IEEE, reflected) eight bytes at a time: table k gives the CRC of a byte followed by
// k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
// Table 0 takes each byte value through eight single-bit steps of the reflected polynomial; the
// other tables are derived from it.
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  // Appending one zero byte to what table k - 1 stands for is one ordinary bytewise CRC step, so
  // table 0 must be complete before this loop starts.
  for (std::size_t k = 1; k < 8; ++k)
    for (std::uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

// Appends to a vector it only refers to, so that vector must outlive the writer.
class Writer {
 public:
  explicit Writer(JournalBytes& out) : out_(out) {}
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v) { Number(v, 2); }
  void U32(std::uint32_t v) { Number(v, 4); }
  void U64(std::uint64_t v) { Number(v, 8); }
  // The length goes out in 16 bits, so a caller must pass fewer than 65536 bytes; EncodeEntry cuts
  // its texts well below that.
  void Text(const std::string& s) {
    U16(static_cast<std::uint16_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void Raw(const JournalBytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }

 private:
  // Low byte first, whatever the host's byte order: 0x0102 in two bytes becomes 02 01.
  void Number(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  JournalBytes& out_;
};

// Reads a payload; every read past its end makes the reader fail, and a failed reader reads
// zeros, so a decoder can check once at the end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t U8() { return static_cast<std::uint8_t>(Number(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Number(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
  std::uint64_t U64() { return Number(8); }
  std::string Text() {
    const std::size_t n = U16();
    if (n > kMaxNameLength || !Take(n)) return {};
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(at_ - n),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
  }
  JournalBytes Raw(std::size_t n) {
    if (!Take(n)) return {};
    return JournalBytes(bytes_.begin() + static_cast<std::ptrdiff_t>(at_ - n),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
  }
  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  void Fail() { ok_ = false; }

 private:
  // Moves the position past n bytes, so callers find their data at at_ - n. The test subtracts
  // rather than adds: at_ never exceeds the size, so a huge n cannot wrap round. A failure leaves
  // the position where it was and makes every later call fail too.
  bool Take(std::size_t n) {
    if (!ok_ || bytes_.size() - at_ < n) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }
  std::uint64_t Number(std::size_t n) {
    if (!Take(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
      v |= static_cast<std::uint64_t>(bytes_[at_ - n + i]) << (8 * i);
    return v;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Builds magic, type, length, payload and checksum in that order. A mark with its 8-byte id comes
// to 4 + 1 + 4 + 8 + 4 = 21 bytes, which is kEncodedMarkSize.
JournalBytes Frame(RecordType type, const JournalBytes& payload) {
  JournalBytes out(kMagic.begin(), kMagic.end());
  out.reserve(kFrameSize + payload.size());
  Writer w(out);
  w.U8(static_cast<std::uint8_t>(type));
  w.U32(static_cast<std::uint32_t>(payload.size()));
  w.Raw(payload);
  // The checksum is computed before U32 appends anything, so it covers the type, the length and
  // the payload but neither the magic nor itself.
  w.U32(Crc32(std::span<const std::uint8_t>(out).subspan(kMagic.size())));
  return out;
}

// Works only while the enumerators run without gaps from kNameBank to kLoadSound; a function added
// outside those two needs a new bound here.
bool ValidFunction(std::uint8_t f) {
  return f >= static_cast<std::uint8_t>(JournalFunction::kNameBank) &&
         f <= static_cast<std::uint8_t>(JournalFunction::kLoadSound);
}

// Takes the fields in the order EncodeEntry writes them and returns nothing unless the payload is
// used up exactly. Each count is checked before its loop runs.
std::optional<JournalEntry> DecodeEntry(std::span<const std::uint8_t> payload) {
  Reader r(payload);
  JournalEntry e;
  e.id = r.U64();
  const std::uint8_t kind = r.U8();
  const std::uint8_t function = r.U8();
  e.target = r.U64();
  // The raw numbers are checked before the casts below, so an entry never carries a kind or
  // function outside its enum.
  if (!r.Ok() || e.id == 0 || kind > 2 || !ValidFunction(function)) return std::nullopt;
  e.kind = static_cast<ChangeKind>(kind);
  e.function = static_cast<JournalFunction>(function);
  // A function's own change must have target 0, and an undo or redo must have another. An undo
  // with target 0 compares false with true and is refused.
  if ((e.kind == ChangeKind::kChange) != (e.target == 0)) return std::nullopt;
  const std::size_t files = r.U8();
  if (files < 1 || files > kMaxFiles) return std::nullopt;
  for (std::size_t i = 0; i < files && r.Ok(); ++i) {
    JournalFile f;
    f.identity.device = r.U64();
    f.identity.inode = r.U64();
    f.name = r.Text();
    f.path = r.Text();
    // Recovery opens the file by its path, so an entry without one is useless; an empty name is
    // accepted.
    if (f.path.empty()) r.Fail();
    e.files.push_back(std::move(f));
  }
  const std::size_t ranges = r.U8();
  if (!r.Ok() || ranges < 1 || ranges > kMaxRanges) return std::nullopt;
  for (std::size_t i = 0; i < ranges && r.Ok(); ++i) {
    JournalRange range;
    range.file = r.U8();
    range.position = r.U32();
    const std::size_t length = r.U16();
    // The file index is used unchecked as a subscript later on, so it has to be proved here.
    if (range.file >= files || !PlaceOfRange(range.position, static_cast<long long>(length))) {
      r.Fail();
      break;
    }
    // One stored length serves both halves, so a decoded range has as many old bytes as new ones;
    // recovery compares them index by index.
    range.oldBytes = r.Raw(length);
    range.newBytes = r.Raw(length);
    e.ranges.push_back(std::move(range));
  }
  if (!r.Ok() || !r.AtEnd()) return std::nullopt;
  return e;
}

// The record that starts at `at`, and its length; nullopt when no whole, valid one does.
std::optional<JournalRecord> RecordAt(std::span<const std::uint8_t> bytes, std::size_t at,
                                      std::size_t& length) {
  // `at` must not lie past the end, or this subtraction would wrap; ScanJournal calls only with a
  // position inside the bytes.
  if (bytes.size() - at < kFrameSize) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
    return std::nullopt;
  Reader header(bytes.subspan(at + kMagic.size(), 5));
  const std::uint8_t type = header.U8();
  const std::size_t n = header.U32();
  // The length comes from the file and is not yet covered by a verified checksum, so it is bounded
  // before the spans below are cut with it.
  if (n > kMaxJournalPayload || bytes.size() - at - kFrameSize < n) return std::nullopt;
  const auto checked = bytes.subspan(at + kMagic.size(), 5 + n);
  Reader trailer(bytes.subspan(at + kHeaderSize + n, 4));
  if (trailer.U32() != Crc32(checked)) return std::nullopt;
  const auto payload = bytes.subspan(at + kHeaderSize, n);
  JournalRecord record;
  switch (type) {
    case static_cast<std::uint8_t>(RecordType::kEntry): {
      std::optional<JournalEntry> entry = DecodeEntry(payload);
      if (!entry) return std::nullopt;
      record.type = RecordType::kEntry;
      record.id = entry->id;
      record.entry = std::move(*entry);
      break;
    }
    case static_cast<std::uint8_t>(RecordType::kCommit):
    case static_cast<std::uint8_t>(RecordType::kEnd): {
      Reader r(payload);
      record.type = static_cast<RecordType>(type);
      record.id = r.U64();
      if (!r.Ok() || !r.AtEnd() || record.id == 0) return std::nullopt;
      break;
    }
    // A type not handled above counts as no record even when its checksum is right, so ScanJournal
    // skips it as damaged.
    default:
      return std::nullopt;
  }
  length = kFrameSize + n;
  return record;
}

// What one change takes in the journal: its entry and its commit mark.
std::size_t ChangeBytes(const JournalEntry& e) {
  return EncodedEntrySize(e) + kEncodedMarkSize;
}

// Drops the oldest changes until both limits hold. A change in force counts once and an undone one
// twice, since its undo entry has the same size. A single change larger than keepBytes is dropped
// as well, which leaves the history empty.
void Trim(JournalHistory& h, const JournalLimits& limits) {
  while (!h.changes.empty() &&
         (h.changes.size() > limits.keepEntries || h.bytes > limits.keepBytes)) {
    h.bytes -= (h.done > 0 ? 1 : 2) * ChangeBytes(h.changes.front());
    h.changes.erase(h.changes.begin());
    if (h.done > 0) --h.done;
  }
}

}  // namespace

std::string_view FunctionName(JournalFunction function) {
  switch (function) {
    case JournalFunction::kNameBank:
      return "Name Bank";
    case JournalFunction::kNameSound:
      return "Name Sound";
    case JournalFunction::kInsertSound:
      return "Insert Sound";
    case JournalFunction::kSwapSound:
      return "Swap Sound";
    case JournalFunction::kClearSound:
      return "Clear Sound";
    case JournalFunction::kLoadSound:
      return "Load Sound";
  }
  return "Change";
}

// Takes eight bytes a round and the rest singly: the 13 checked bytes of a mark are one round and
// five single steps. Empty input gives 0.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    // Put together from single bytes, so neither alignment nor host byte order matters. The cast
    // keeps a high p[3] from being shifted into the sign bit of an int.
    const std::uint32_t low =
        c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    // The earlier a byte stands in the group, the more bytes follow it, so the first uses table 7
    // and the last table 0.
    c = kCrc[7][low & 0xFF] ^ kCrc[6][(low >> 8) & 0xFF] ^ kCrc[5][(low >> 16) & 0xFF] ^
        kCrc[4][low >> 24] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
  }
  for (; n > 0; --n, ++p) c = kCrc[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

JournalBytes EncodeEntry(const JournalEntry& e) {
  JournalBytes payload;
  payload.reserve(EncodedEntrySize(e));
  Writer w(payload);
  w.U64(e.id);
  w.U8(static_cast<std::uint8_t>(e.kind));
  w.U8(static_cast<std::uint8_t>(e.function));
  w.U64(e.target);
  w.U8(static_cast<std::uint8_t>(e.files.size()));
  for (const JournalFile& f : e.files) {
    w.U64(f.identity.device);
    w.U64(f.identity.inode);
    w.Text(f.name.substr(0, kMaxNameLength));
    w.Text(f.path.substr(0, kMaxNameLength));
  }
  w.U8(static_cast<std::uint8_t>(e.ranges.size()));
  for (const JournalRange& r : e.ranges) {
    w.U8(r.file);
    w.U32(static_cast<std::uint32_t>(r.position));
    // Only the old bytes' length is written, so newBytes must be equally long or the decoder would
    // lose its place.
    w.U16(static_cast<std::uint16_t>(r.oldBytes.size()));
    w.Raw(r.oldBytes);
    w.Raw(r.newBytes);
  }
  return Frame(RecordType::kEntry, payload);
}

// The fixed part is 13 + 20 = 33 bytes. One file with a 4-byte name and a 10-byte path adds 34,
// and one range of 8 bytes adds 23, 90 in all. A field added to EncodeEntry must be added here
// too.
std::size_t EncodedEntrySize(const JournalEntry& e) {
  std::size_t n = kFrameSize + 8 + 1 + 1 + 8 + 1 + 1;
  for (const JournalFile& f : e.files)
    n += 8 + 8 + 2 + std::min(f.name.size(), kMaxNameLength) + 2 +
         std::min(f.path.size(), kMaxNameLength);
  for (const JournalRange& r : e.ranges) n += 1 + 4 + 2 + r.oldBytes.size() + r.newBytes.size();
  return n;
}

JournalBytes EncodeMark(RecordType type, std::uint64_t id) {
  JournalBytes payload;
  Writer(payload).U64(id);
  return Frame(type, payload);
}

JournalScan ScanJournal(std::span<const std::uint8_t> bytes) {
  JournalScan scan;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = 0;
    if (std::optional<JournalRecord> record = RecordAt(bytes, at, length)) {
      scan.records.push_back(std::move(*record));
      at += length;
      continue;
    }
    ++scan.damaged;
    // Tries every following byte as a start, since a damaged length cannot be trusted to lead to
    // the next record. Five stray bytes between two records raise `damaged` by one, not five.
    for (++at; at < bytes.size(); ++at) {
      if (bytes[at] == kMagic[0] && RecordAt(bytes, at, length)) break;
    }
  }
  return scan;
}

void ApplyCommitted(JournalHistory& h, JournalEntry entry, const JournalLimits& limits) {
  switch (entry.kind) {
    case ChangeKind::kChange:
      // The redo chain's double cost is taken off before the resize discards the entries it is
      // computed from.
      for (std::size_t i = h.done; i < h.changes.size(); ++i)
        h.bytes -= 2 * ChangeBytes(h.changes[i]);
      h.changes.resize(h.done);
      h.bytes += ChangeBytes(entry);
      h.changes.push_back(std::move(entry));
      h.done = h.changes.size();
      Trim(h, limits);
      break;
    case ChangeKind::kUndo:
      // An undo whose target is not the newest change in force, perhaps because Trim dropped it,
      // changes nothing. The undo entry itself is not stored; only `done` moves and its bytes are
      // counted.
      if (h.done > 0 && h.changes[h.done - 1].id == entry.target) {
        --h.done;
        h.bytes += ChangeBytes(h.changes[h.done]);
      }
      break;
    case ChangeKind::kRedo:
      if (h.done < h.changes.size() && h.changes[h.done].id == entry.target) {
        h.bytes -= ChangeBytes(h.changes[h.done]);
        ++h.done;
      }
      break;
  }
}

JournalReplay ReplayJournal(JournalScan scan, const JournalLimits& limits) {
  JournalReplay replay;
  replay.damaged = scan.damaged;
  // Points into scan.records, which does not grow or shrink here, so the pointers stay valid.
  std::map<std::uint64_t, JournalEntry*> pending;
  const JournalEntry* last = nullptr;
  for (JournalRecord& record : scan.records) {
    switch (record.type) {
      case RecordType::kEntry:
        pending[record.id] = &record.entry;
        last = &record.entry;
        break;
      case RecordType::kCommit:
        if (auto it = pending.find(record.id); it != pending.end()) {
          ApplyCommitted(replay.history, std::move(*it->second), limits);
          ++replay.committed;
          // The entry has been moved from, so it must leave the map; a second commit mark for the
          // same id then finds nothing.
          pending.erase(it);
        }
        break;
      case RecordType::kEnd:
        pending.erase(record.id);
        break;
    }
  }
  // The id is a plain number and survives the move, so it can be looked up even for a committed
  // entry; the copy is made only when the entry is still pending and thus whole.
  if (last != nullptr && pending.count(last->id)) replay.interrupted = *last;
  return replay;
}

// An undone change is written twice, as itself and as its undo: five changes with three in force
// make 5 + 2 = 7.
std::size_t CompactedEntries(const JournalHistory& h) {
  return h.changes.size() + (h.changes.size() - h.done);
}

// Writes every change as if in force, then undoes the tail. With five changes and `done` at 3, the
// undos of the fifth and fourth follow, and a replay ends at 3 again. ApplyCommitted accepts only
// the newest change in force, so this order matters. `newId` must not return 0, which DecodeEntry
// refuses.
JournalBytes CompactedJournal(const JournalHistory& h,
                              const std::function<std::uint64_t()>& newId) {
  JournalBytes out;
  auto append = [&out](const JournalBytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  for (const JournalEntry& change : h.changes) {
    append(EncodeEntry(change));
    append(EncodeMark(RecordType::kCommit, change.id));
  }
  // The redo chain: undone again from its newest change back, as the undos happened.
  for (std::size_t i = h.changes.size(); i > h.done; --i) {
    const JournalEntry& change = h.changes[i - 1];
    JournalEntry undo = change;
    undo.id = newId();
    undo.kind = ChangeKind::kUndo;
    undo.target = change.id;
    // An undo finds the change's new bytes in the file and writes the old ones, so the two trade
    // places.
    for (JournalRange& r : undo.ranges) std::swap(r.oldBytes, r.newBytes);
    append(EncodeEntry(undo));
    append(EncodeMark(RecordType::kCommit, undo.id));
  }
  return out;
}

}  // namespace velmorant
