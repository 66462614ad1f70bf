#pragma once
// The geometry of a memory file. Four quarters of 65,536 bytes: user 1 banks 1-8, user 1 banks
// 9-16, user 2 banks 1-8, user 2 banks 9-16. Each quarter holds 16 unused bytes, the 16-byte
// names of its eight banks, their 64 records of 713 bytes (a bank's eight records follow one
// another, and so do the banks), then 19,760 unused bytes. A record begins with the sound's
// 16-byte name; the rest is the sound's data. Offsets count from 0; file positions (the file
// layer's, the journal's and those of store/memory_file.h) count from 1. The two are different
// types, FileOffset and FilePosition, and the step from one to the other is made only here.

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace velmorant {

// A 0-based byte offset into a memory file.
struct FileOffset {
  constexpr explicit FileOffset(long long offset) : value(offset) {}
  constexpr FileOffset operator+(long long bytes) const { return FileOffset(value + bytes); }
  long long value;
};

// A 1-based file position: the byte at offset 0 is at position 1. It is made from an offset,
// or from a number that a file or the journal stores as a position, never from a bare number
// by accident; it gives the number that the file layer's reads and writes take.
class FilePosition {
 public:
  constexpr explicit FilePosition(FileOffset offset) : number_(offset.value + 1) {}
  static constexpr FilePosition Stored(long long number) { return FilePosition(number); }
  constexpr FileOffset Offset() const { return FileOffset(number_ - 1); }
  constexpr operator long long() const { return number_; }

 private:
  constexpr explicit FilePosition(long long number) : number_(number) {}
  long long number_;
};

// An offset or a bare number never passes for a position, nor an offset for a number.
static_assert(!std::is_convertible_v<long long, FilePosition>);
static_assert(!std::is_convertible_v<FileOffset, FilePosition>);
static_assert(!std::is_convertible_v<FileOffset, long long>);
static_assert(FilePosition(FileOffset(0)) == 1 && FilePosition::Stored(145).Offset().value == 144);

inline constexpr int kUsers = 2;
inline constexpr int kBanksPerUser = 16;
inline constexpr int kSoundsPerBank = 8;

inline constexpr int kNameLength = 16;  // a bank name; a sound name at the start of its record
inline constexpr int kRecordLength = 713;
inline constexpr int kSoundDataOffset = kNameLength;  // within a record
inline constexpr int kSoundDataLength = kRecordLength - kSoundDataOffset;

using SoundRecord = std::array<std::uint8_t, kRecordLength>;

inline constexpr long long kQuarterLength = 65536;
inline constexpr int kBanksPerQuarter = 8;
inline constexpr long long kUserLength = 2 * kQuarterLength;          // a user's two quarters
inline constexpr long long kMemoryFileLength = kUsers * kUserLength;  // the four quarters
// Within a quarter: the bank names, the records, and the end of the records (the unused rest
// of the quarter begins there).
inline constexpr long long kBankNamesOffset = 16;
inline constexpr long long kRecordsOffset = kBankNamesOffset + kBanksPerQuarter * kNameLength;
inline constexpr long long kBankRecordsLength = kSoundsPerBank * kRecordLength;
inline constexpr long long kRecordsEnd = kRecordsOffset + kBanksPerQuarter * kBankRecordsLength;

// The 64 records of a quarter lie one after the other in SoundIndex order: quarter q (0-3)
// holds the records of the sound indices 64q + 1 to 64q + 64.
inline constexpr int kRecordsPerQuarter = kBanksPerQuarter * kSoundsPerBank;
inline constexpr std::size_t kQuarterRecordsLength = kRecordsEnd - kRecordsOffset;

static_assert(kRecordsOffset == 144 && kBankRecordsLength == 5704 && kRecordsEnd == 45776);
static_assert(kQuarterLength - kRecordsEnd == 19760 && kMemoryFileLength == 262144);

inline constexpr int kQuarters = 4;

// The quarter (0-3) that holds a bank of a user, and the bank's number within it (1-8), for
// user 1-2 and bank 1-16.
constexpr int QuarterOf(int user, int bank) {
  return (user - 1) * 2 + (bank > kBanksPerQuarter ? 1 : 0);
}
constexpr int BankInQuarter(int bank) {
  return bank > kBanksPerQuarter ? bank - kBanksPerQuarter : bank;
}
constexpr long long QuarterOffset(int quarter) {
  return quarter * kQuarterLength;
}

// The file offsets of a bank's name and of a sound's record, for user 1-2, bank 1-16 and
// sound 1-8.
constexpr long long BankNameOffset(int user, int bank) {
  return QuarterOffset(QuarterOf(user, bank)) + kBankNamesOffset +
         (BankInQuarter(bank) - 1) * kNameLength;
}
constexpr long long RecordOffset(int user, int bank, int sound) {
  return QuarterOffset(QuarterOf(user, bank)) + kRecordsOffset +
         (BankInQuarter(bank) - 1) * kBankRecordsLength + (sound - 1) * kRecordLength;
}

// What a range the program writes holds: a bank's name, the name field of a record, or a
// whole record (sound 0 for a bank name). Any other range gives nothing.
struct RangePlace {
  enum class Kind { kBankName, kSoundName, kRecord };
  Kind kind = Kind::kRecord;
  int user = 0;
  int bank = 0;
  int sound = 0;
  bool operator==(const RangePlace&) const = default;
};
constexpr std::optional<RangePlace> PlaceOfRange(long long position, long long length) {
  if (position < 1 || position > kMemoryFileLength) return std::nullopt;
  const long long offset = FilePosition::Stored(position).Offset().value;
  const int quarter = static_cast<int>(offset / kQuarterLength);
  const long long within = offset % kQuarterLength;
  const int user = quarter / 2 + 1;
  const int firstBank = quarter % 2 == 1 ? kBanksPerQuarter : 0;
  if (within >= kBankNamesOffset && within < kRecordsOffset) {
    if (length != kNameLength || (within - kBankNamesOffset) % kNameLength != 0)
      return std::nullopt;
    const int bank = firstBank + static_cast<int>((within - kBankNamesOffset) / kNameLength) + 1;
    return RangePlace{RangePlace::Kind::kBankName, user, bank, 0};
  }
  if (within < kRecordsOffset || within >= kRecordsEnd ||
      (within - kRecordsOffset) % kRecordLength != 0)
    return std::nullopt;
  const int record = static_cast<int>((within - kRecordsOffset) / kRecordLength);
  const int bank = firstBank + record / kSoundsPerBank + 1;
  const int sound = record % kSoundsPerBank + 1;
  if (length == kNameLength) return RangePlace{RangePlace::Kind::kSoundName, user, bank, sound};
  if (length == kRecordLength) return RangePlace{RangePlace::Kind::kRecord, user, bank, sound};
  return std::nullopt;
}

}  // namespace velmorant
