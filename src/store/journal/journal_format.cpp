#include "store/journal/journal_format.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "store/memory_layout.h"

namespace velmorant {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'V', 'M', 'J', 1};
constexpr std::size_t kHeaderSize = 9;  // magic, type, payload length
constexpr std::size_t kFrameSize = kHeaderSize + 4;
constexpr std::size_t kMaxNameLength = 4096;
constexpr std::size_t kMaxFiles = 2;
// A swap of two whole banks: their two names and sixteen records.
constexpr std::size_t kMaxRanges = 2 * (1 + kSoundsPerBank);
constexpr std::uint8_t kWireFirstEntry = 1;  // an entry without time and sizes
constexpr std::uint8_t kWireEntry = 4;
constexpr std::size_t kMarkPayload = 8;
// The longest payload an entry can have: two files with the longest names, the ranges of a swap of
// two whole banks.
constexpr std::size_t kMaxEntryPayload =
    8 + 1 + 1 + 8 + 1 + kMaxFiles * (8 + 8 + 2 + kMaxNameLength + 2 + kMaxNameLength + 8) + 1 +
    kMaxRanges * (1 + 4 + 2 + 2 * kRecordLength) + 8;
static_assert(kMaxEntryPayload < kMaxJournalPayload);

// CRC-32 (IEEE, reflected) eight bytes at a time: table k gives the CRC of a byte followed by
// k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

class Writer {
 public:
  explicit Writer(JournalBytes& out) : out_(out) {}
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v) { Number(v, 2); }
  void U32(std::uint32_t v) { Number(v, 4); }
  void U64(std::uint64_t v) { Number(v, 8); }
  void Text(const std::string& s) {
    U16(static_cast<std::uint16_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void Raw(const JournalBytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }

 private:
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
  // A text, or only its length checked when `keep` is false; `length` receives its length.
  std::string Text(bool keep, std::size_t& length) {
    const std::size_t n = length = U16();
    if (n > kMaxNameLength || !Take(n) || !keep) return {};
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(at_ - n),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
  }
  JournalBytes Raw(std::size_t n, bool keep) {
    if (!Take(n) || !keep) return {};
    return JournalBytes(bytes_.begin() + static_cast<std::ptrdiff_t>(at_ - n),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
  }
  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  void Fail() { ok_ = false; }

 private:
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

JournalBytes Frame(std::uint8_t type, std::span<const std::uint8_t> payload) {
  JournalBytes out(kMagic.begin(), kMagic.end());
  out.reserve(kFrameSize + payload.size());
  Writer w(out);
  w.U8(type);
  w.U32(static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  w.U32(Crc32(std::span<const std::uint8_t>(out).subspan(kMagic.size())));
  return out;
}

bool ValidFunction(std::uint8_t f) {
  return f >= static_cast<std::uint8_t>(JournalFunction::kNameBank) &&
         f <= static_cast<std::uint8_t>(JournalFunction::kLoadSound);
}

bool IsEntryType(std::uint8_t type) {
  return type == kWireFirstEntry || type == kWireEntry ||
         type == static_cast<std::uint8_t>(RecordType::kSpentEntry) ||
         type == static_cast<std::uint8_t>(RecordType::kSettledEntry);
}

// How much of an entry's payload a decoder takes: its shape only (nothing copied), its header
// (names and places, not the ranges' bytes), or all of it.
enum class Detail { kShape, kHeader, kFull };

// An entry of the first format has no time and no sizes.
std::optional<JournalEntry> DecodeEntry(std::span<const std::uint8_t> payload, bool first,
                                        Detail detail) {
  const bool names = detail != Detail::kShape;
  const bool bytes = detail == Detail::kFull;
  Reader r(payload);
  JournalEntry e;
  e.id = r.U64();
  const std::uint8_t kind = r.U8();
  const std::uint8_t function = r.U8();
  e.target = r.U64();
  if (!r.Ok() || e.id == 0 || kind > 2 || !ValidFunction(function)) return std::nullopt;
  e.kind = static_cast<ChangeKind>(kind);
  e.function = static_cast<JournalFunction>(function);
  if ((e.kind == ChangeKind::kChange) != (e.target == 0)) return std::nullopt;
  const std::size_t files = r.U8();
  if (files < 1 || files > kMaxFiles) return std::nullopt;
  e.files.resize(files);
  for (JournalFile& f : e.files) {
    f.identity.device = r.U64();
    f.identity.inode = r.U64();
    std::size_t length = 0;
    f.name = r.Text(names, length);
    f.path = r.Text(names, length);
    if (length == 0) r.Fail();
  }
  const std::size_t ranges = r.U8();
  if (!r.Ok() || ranges < 1 || ranges > kMaxRanges) return std::nullopt;
  e.ranges.resize(ranges);
  for (JournalRange& range : e.ranges) {
    range.file = r.U8();
    range.position = r.U32();
    const std::size_t length = r.U16();
    if (range.file >= files || !PlaceOfRange(range.position, static_cast<long long>(length))) {
      r.Fail();
      break;
    }
    range.oldBytes = r.Raw(length, bytes);
    range.newBytes = r.Raw(length, bytes);
    if (!bytes) range.length = length;
  }
  if (!first) {
    e.time = static_cast<long long>(r.U64());
    for (JournalFile& f : e.files) f.size = static_cast<long long>(r.U64()) - 1;
  }
  if (!r.Ok() || !r.AtEnd()) return std::nullopt;
  return e;
}

std::uint32_t ReadU32(std::span<const std::uint8_t> b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The payload length a header claims when it frames a record of a known type whose payload
// can be that long; nullopt otherwise.
std::optional<std::size_t> ClaimedLength(std::span<const std::uint8_t> header) {
  if (!std::equal(kMagic.begin(), kMagic.end(), header.begin())) return std::nullopt;
  const std::uint8_t type = header[4];
  const std::size_t n = ReadU32(header.subspan(5, 4));
  if (IsEntryType(type)) {
    if (n > kMaxEntryPayload) return std::nullopt;
  } else if (type == static_cast<std::uint8_t>(RecordType::kCommit) ||
             type == static_cast<std::uint8_t>(RecordType::kEnd)) {
    if (n != kMarkPayload) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return n;
}

// Checks a whole record (`bytes` holds at least its frame and claimed payload) and decodes it.
// `crcAllowed` is asked before the checksum is computed, with the bytes it covers. An entry
// taken for its header only is not checksummed here: its checksum is checked when its bytes
// are read (DecodeEntryRecord), so a start-up does not pass over every byte of the history.
std::optional<JournalRecord> CheckRecord(std::span<const std::uint8_t> bytes, std::size_t n,
                                         Detail detail,
                                         const std::function<bool(std::size_t)>& crcAllowed) {
  const std::uint8_t type = bytes[4];
  const auto payload = bytes.subspan(kHeaderSize, n);
  JournalRecord record;
  if (IsEntryType(type)) {
    // The shape first: it costs nothing next to the checksum (an entry taken for its header
    // has its shape checked as it is decoded below).
    if (detail != Detail::kHeader && !DecodeEntry(payload, type == kWireFirstEntry, Detail::kShape))
      return std::nullopt;
  } else {
    Reader r(payload);
    record.id = r.U64();
    if (record.id == 0) return std::nullopt;
  }
  const bool checked = detail != Detail::kHeader || !IsEntryType(type);
  if (checked && crcAllowed && !crcAllowed(4 + 1 + n)) return std::nullopt;
  if (checked &&
      ReadU32(bytes.subspan(kHeaderSize + n, 4)) != Crc32(bytes.subspan(kMagic.size(), 5 + n)))
    return std::nullopt;
  record.checked = checked;
  record.length = kFrameSize + n;
  if (IsEntryType(type)) {
    std::optional<JournalEntry> entry = DecodeEntry(payload, type == kWireFirstEntry, detail);
    if (!entry) return std::nullopt;
    record.type = type == kWireFirstEntry ? RecordType::kEntry : static_cast<RecordType>(type);
    record.id = entry->id;
    record.entry = std::move(*entry);
  } else {
    record.type = static_cast<RecordType>(type);
  }
  return record;
}

}  // namespace

bool JournalEntry::operator==(const JournalEntry& o) const {
  return id == o.id && kind == o.kind && function == o.function && target == o.target &&
         files == o.files && ranges == o.ranges && time == o.time;
}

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

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t low =
        c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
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
    w.U16(static_cast<std::uint16_t>(r.oldBytes.size()));
    w.Raw(r.oldBytes);
    w.Raw(r.newBytes);
  }
  w.U64(static_cast<std::uint64_t>(e.time));
  for (const JournalFile& f : e.files) w.U64(static_cast<std::uint64_t>(f.size + 1));
  return Frame(kWireEntry, payload);
}

std::size_t EncodedEntrySize(const JournalEntry& e) {
  std::size_t n = kFrameSize + 8 + 1 + 1 + 8 + 1 + 1 + 8;
  for (const JournalFile& f : e.files)
    n += 8 + 8 + 2 + std::min(f.name.size(), kMaxNameLength) + 2 +
         std::min(f.path.size(), kMaxNameLength) + 8;
  for (const JournalRange& r : e.ranges) n += 1 + 4 + 2 + 2 * r.Length();
  return n;
}

JournalBytes EncodeMark(RecordType type, std::uint64_t id) {
  JournalBytes payload;
  Writer(payload).U64(id);
  return Frame(static_cast<std::uint8_t>(type), payload);
}

std::size_t RecordLength(std::span<const std::uint8_t> header) {
  if (header.size() < kHeaderSize) return 0;
  const std::optional<std::size_t> n = ClaimedLength(header);
  return n ? kFrameSize + *n : 0;
}

std::optional<JournalEntry> DecodeEntryRecord(std::span<const std::uint8_t> bytes) {
  const std::size_t length = RecordLength(bytes);
  if (length == 0 || bytes.size() < length) return std::nullopt;
  std::optional<JournalRecord> record = CheckRecord(bytes, length - kFrameSize, Detail::kFull, {});
  if (!record || !IsEntryType(bytes[4])) return std::nullopt;
  return std::move(record->entry);
}

JournalBytes SettledRecord(std::span<const std::uint8_t> record, RecordType type) {
  return Frame(static_cast<std::uint8_t>(type),
               record.subspan(kHeaderSize, record.size() - kFrameSize));
}

void DropBytes(JournalEntry& e) {
  for (JournalRange& r : e.ranges) {
    if (r.oldBytes.empty()) continue;
    r.length = r.oldBytes.size();
    JournalBytes().swap(r.oldBytes);
    JournalBytes().swap(r.newBytes);
  }
}

long long ScanJournalRecords(const JournalSource& source, bool keepBytes,
                             const std::function<void(JournalRecord&&)>& take, int& damaged,
                             long long maxBytes) {
  constexpr std::size_t kChunk = 32 * 1024;
  const Detail detail = keepBytes ? Detail::kFull : Detail::kHeader;
  // The window of the file in memory: window[i] is the byte at base + i.
  JournalBytes window;
  long long base = 0;
  bool atEnd = false;
  long error = 0;
  // Makes the window hold `need` bytes from `at` on, as far as the file has them; returns how
  // many it holds from there.
  auto fill = [&](long long at, std::size_t need) -> std::size_t {
    const std::size_t skip = static_cast<std::size_t>(at - base);
    if (skip >= kChunk) {
      window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(skip));
      base = at;
    }
    const std::size_t from = static_cast<std::size_t>(at - base);
    while (!atEnd && window.size() - from < need) {
      const std::size_t old = window.size();
      const long long end = base + static_cast<long long>(old);
      std::size_t want = std::max(kChunk, need - (old - from));
      if (end + static_cast<long long>(want) > maxBytes)
        want = static_cast<std::size_t>(std::max(0LL, maxBytes - end));
      window.resize(old + want);
      const long n = want == 0 ? 0 : source(end, std::span(window).subspan(old, want));
      if (n < 0) error = n;
      window.resize(old + static_cast<std::size_t>(std::max(0L, n)));
      if (n <= 0 || static_cast<std::size_t>(n) < want) atEnd = true;
    }
    return window.size() - from;
  };
  // The checksums of candidates that turn out not to be records are bounded by the bytes
  // read: at most 1 MiB and three times the offset reached.
  long long checked = 0;
  long long at = 0;
  auto crcAllowed = [&](std::size_t n) {
    if (checked + static_cast<long long>(n) > (1LL << 20) + 3 * at) return false;
    checked += static_cast<long long>(n);
    return true;
  };
  bool inDamage = false;
  while (true) {
    const std::size_t have = fill(at, kHeaderSize);
    if (error != 0) return error;
    if (have == 0) break;
    const std::span<const std::uint8_t> here =
        std::span<const std::uint8_t>(window).subspan(static_cast<std::size_t>(at - base));
    std::optional<JournalRecord> record;
    if (have >= kHeaderSize) {
      if (const std::optional<std::size_t> n = ClaimedLength(here.first(kHeaderSize))) {
        const std::size_t got = fill(at, kFrameSize + *n);
        if (error != 0) return error;
        const std::span<const std::uint8_t> whole =
            std::span<const std::uint8_t>(window).subspan(static_cast<std::size_t>(at - base));
        if (got >= kFrameSize + *n) record = CheckRecord(whole, *n, detail, crcAllowed);
      }
    }
    if (record) {
      // A whole record: its checksum is paid for by the bytes it covers.
      if (record->checked) checked -= static_cast<long long>(record->length - kFrameSize + 5);
      record->offset = at;
      if (record->type != RecordType::kCommit && record->type != RecordType::kEnd)
        record->entry.recordOffset = at;
      at += static_cast<long long>(record->length);
      inDamage = false;
      take(std::move(*record));
      continue;
    }
    if (!inDamage) ++damaged;
    inDamage = true;
    // On to the next place that begins like a record.
    ++at;
    while (true) {
      const std::size_t left = fill(at, 1);
      if (error != 0) return error;
      if (left == 0) break;
      const std::uint8_t* from = window.data() + (at - base);
      const void* found = std::memchr(from, kMagic[0], left);
      if (found != nullptr) {
        at += static_cast<const std::uint8_t*>(found) - from;
        break;
      }
      at += static_cast<long long>(left);
    }
  }
  return base + static_cast<long long>(window.size());
}

JournalScan ScanJournal(std::span<const std::uint8_t> bytes) {
  JournalScan scan;
  const JournalSource source = [bytes](long long offset, std::span<std::uint8_t> out) -> long {
    if (offset >= static_cast<long long>(bytes.size())) return 0;
    const std::size_t n = std::min(out.size(), bytes.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
    return static_cast<long>(n);
  };
  ScanJournalRecords(
      source, true, [&scan](JournalRecord&& r) { scan.records.push_back(std::move(r)); },
      scan.damaged, static_cast<long long>(bytes.size()));
  return scan;
}

}  // namespace velmorant
