#include "store/memory_file.h"

#include <array>
#include <cctype>

#include "platform/failure.h"

namespace velmorant {

namespace {

// The value of the leading decimal number of a text, blanks skipped; 0 when there is none.
long LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  bool any = false;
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
  if (k.size() == 3) k = std::string(1, k[0]) + "0" + k.substr(1);
  if (k.size() != 4) return 0;
  long u = LeadingNumber(k.substr(0, 1)) - 1;
  long b = LeadingNumber(k.substr(1, 2)) - 1;
  long s = LeadingNumber(k.substr(3, 1)) - 1;
  if (u < 0 || u > 1 || b < 0 || b > 15 || s < 0 || s > 7) return 0;
  long long result = u * 131072LL;
  if (b > 7) {
    result += 59832;
    b -= 7;
  }
  return result + b * 5704LL + s * 713LL + 145;
}

long long RecordPosition(int user, int bank, int sound) {
  if (!ValidSound(user, bank, sound)) throw Failure(code::kIllegalCall, kLocationRoutines);
  int q = bank > 8 ? 1 : 0;
  int bPrime = bank > 8 ? bank - 8 : bank;
  return (user - 1) * 131072LL + q * 65536LL + (bPrime - 1) * 5704LL + (sound - 1) * 713LL + 145;
}

long long BankNamePosition(int user, int bank) {
  if (user < 1 || user > 2 || bank < 1 || bank > 16)
    throw Failure(code::kIllegalCall, kLocationRoutines);
  int q = bank > 8 ? 1 : 0;
  int bPrime = bank > 8 ? bank - 8 : bank;
  return (user - 1) * 131072LL + q * 65536LL + 16LL * bPrime + 1;
}

SoundRecord ReadRecord(File& file, int user, int bank, int sound) {
  SoundRecord record{};
  file.ReadAt(RecordPosition(user, bank, sound), record);
  return record;
}

void WriteRecord(File& file, int user, int bank, int sound, std::span<const std::uint8_t> bytes) {
  file.WriteAt(RecordPosition(user, bank, sound), bytes.first(kRecordLength));
}

std::string ReadName(File& file, long long position) {
  std::array<std::uint8_t, kNameLength> bytes{};
  file.ReadAt(position, bytes);
  return std::string(bytes.begin(), bytes.end());
}

void ReadQuarterRecords(File& file, int quarter, std::span<std::uint8_t> out) {
  if (quarter < 0 || quarter > 3 || out.size() < kQuarterRecordsLength)
    throw Failure(code::kIllegalCall, kLocationRoutines);
  file.ReadAt(RecordPosition(quarter / 2 + 1, quarter % 2 * 8 + 1, 1),
              out.first(kQuarterRecordsLength));
}

void WriteName(File& file, long long position, std::string_view name) {
  std::array<std::uint8_t, kNameLength> bytes{};
  bytes.fill(' ');
  for (std::size_t i = 0; i < bytes.size() && i < name.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(name[i]);
  file.WriteAt(position, bytes);
}

}  // namespace velmorant
