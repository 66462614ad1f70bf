/*
 * Turns user, bank and sound numbers into 1-based file positions and moves whole records, names or
 * quarters at those positions. The position functions check their numbers before the layout
 * arithmetic, which checks nothing itself. Record access goes through them, while the name
 * functions take a position the caller has already worked out.
 */
#include "store/memory_file.h"

#include <array>
#include <cctype>

#include "platform/failure.h"

namespace velmorant {

namespace {

// The value of the leading decimal number of a text of one or two characters, blanks skipped;
// 0 when there is none.
int LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int value = 0;
  bool any = false;
  // Blanks between digits are skipped too, and the first other character ends the number, so "1x"
  // gives 1.
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ') continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
    any = true;
  }
  if (!any) return 0;
  return negative ? -value : value;
}

}  // namespace

long long SoundPosition(std::string_view key) {
  std::string k(key);
  // A one-digit bank gets a leading zero: "123" becomes "1023", user 1, bank 2, sound 3, at offset
  // 144 + 5704 + 2 * 713 = 7274, position 7275.
  if (k.size() == 3) k = std::string(1, k[0]) + "0" + k.substr(1);
  if (k.size() != 4) return 0;
  const int user = LeadingNumber(k.substr(0, 1));
  const int bank = LeadingNumber(k.substr(1, 2));
  const int sound = LeadingNumber(k.substr(3, 1));
  // A part without digits reads as 0 and is refused here, so a bad key yields 0 where
  // RecordPosition would throw.
  if (!ValidSound(user, bank, sound)) return 0;
  return RecordPosition(user, bank, sound);
}

FilePosition RecordPosition(int user, int bank, int sound) {
  if (!ValidSound(user, bank, sound)) throw Failure(code::kIllegalCall, kLocationRoutines);
  return FilePosition(FileOffset(RecordOffset(user, bank, sound)));
}

FilePosition BankNamePosition(int user, int bank) {
  if (!ValidBank(user, bank)) throw Failure(code::kIllegalCall, kLocationRoutines);
  return FilePosition(FileOffset(BankNameOffset(user, bank)));
}

SoundRecord ReadRecord(File& file, int user, int bank, int sound) {
  SoundRecord record{};
  file.ReadAt(RecordPosition(user, bank, sound), record);
  return record;
}

void WriteRecord(File& file, int user, int bank, int sound, const SoundRecord& record) {
  file.WriteAt(RecordPosition(user, bank, sound), record);
}

std::string ReadName(File& file, long long position) {
  std::array<std::uint8_t, kNameLength> bytes{};
  file.ReadAt(position, bytes);
  return std::string(bytes.begin(), bytes.end());
}

void ReadQuarterRecords(File& file, int quarter, std::span<std::uint8_t> out) {
  // The size must be checked first, because taking the first bytes of a shorter span is undefined.
  // A larger buffer is filled only at its start.
  if (quarter < 0 || quarter >= kQuarters || out.size() < kQuarterRecordsLength)
    throw Failure(code::kIllegalCall, kLocationRoutines);
  file.ReadAt(FilePosition(FileOffset(QuarterOffset(quarter) + kRecordsOffset)),
              out.first(kQuarterRecordsLength));
}

std::array<std::uint8_t, kNameLength> NameBytes(std::string_view name) {
  std::array<std::uint8_t, kNameLength> bytes{};
  bytes.fill(' ');
  for (std::size_t i = 0; i < bytes.size() && i < name.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(name[i]);
  return bytes;
}

void WriteName(File& file, long long position, std::string_view name) {
  file.WriteAt(position, NameBytes(name));
}

std::string SoundNameAsLoaded(std::span<const std::uint8_t> nameField) {
  // The field must hold at least 16 bytes; nothing checks it here.
  std::string name(nameField.begin(), nameField.begin() + kNameLength);
  // The cast matters where char is signed: code-page bytes from 128 up would be negative and turn
  // into blanks.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return name;
}

}  // namespace velmorant
