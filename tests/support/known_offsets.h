#pragma once
// Where things lie in a memory file, as its layout documents them: the places the tests
// expect bytes at, written down from the format's own numbers and never computed by the
// program's code (RecordPosition, BankNamePosition), so that a fault there cannot hide in the
// expectations as well.
//
// The file is four quarters of 65,536 bytes: user 1 banks 1-8, user 1 banks 9-16, user 2 banks
// 1-8, user 2 banks 9-16. In a quarter, bytes 0-15 are unused, the bank name of its b-th bank
// (b = 1-8) is at 16 * b, and the 713-byte record of sound s of that bank at
// 144 + 5,704 * (b - 1) + 713 * (s - 1); bytes 45,776-65,535 are unused.

namespace velmorant::testing {

inline constexpr long long kQuarterBytes = 65536;
inline constexpr long long kFirstRecordInQuarter = 144;
inline constexpr long long kBankBytes = 5704;  // the eight records of a bank
inline constexpr long long kSoundBytes = 713;
inline constexpr long long kRecordsEndInQuarter = 45776;  // first unused byte after the records

// The 0-based offset of the first byte of a quarter, and of the bank's place in it (1-8).
constexpr long long QuarterStart(int user, int bank) {
  return ((user - 1) * 2 + (bank > 8 ? 1 : 0)) * kQuarterBytes;
}
constexpr int BankInQuarterOf(int bank) {
  return bank > 8 ? bank - 8 : bank;
}

// 0-based offsets of the first byte of a record and of a bank name.
constexpr long long RecordOffset(int user, int bank, int sound) {
  return QuarterStart(user, bank) + kFirstRecordInQuarter +
         kBankBytes * (BankInQuarterOf(bank) - 1) + kSoundBytes * (sound - 1);
}
constexpr long long BankNameOffset(int user, int bank) {
  return QuarterStart(user, bank) + 16 * BankInQuarterOf(bank);
}

// The same as 1-based positions, as the program addresses a file.
constexpr long long KnownRecordPosition(int user, int bank, int sound) {
  return RecordOffset(user, bank, sound) + 1;
}
constexpr long long KnownBankNamePosition(int user, int bank) {
  return BankNameOffset(user, bank) + 1;
}

// The records and bank names the layout lists with their offsets.
struct KnownRecord {
  int user, bank, sound;
  long long position;    // 1-based position of the first byte
  long long lastOffset;  // 0-based offset of the last byte
};
struct KnownBankName {
  int user, bank;
  long long firstOffset;
};

// clang-format off
inline constexpr KnownRecord kKnownRecords[] = {
    {1, 1, 1, 145, 856},
    {1, 1, 2, 858, 1569},
    {1, 2, 1, 5849, 6560},
    {1, 8, 8, 45064, 45775},
    {1, 9, 1, 65681, 66392},
    {1, 16, 8, 110600, 111311},
    {2, 1, 1, 131217, 131928},
    {2, 9, 1, 196753, 197464},
    {2, 16, 8, 241672, 242383},
};
inline constexpr KnownBankName kKnownBankNames[] = {
    {1, 1, 16},
    {1, 8, 128},
    {1, 9, 65552},
    {1, 16, 65664},
    {2, 1, 131088},
    {2, 16, 196736},
};
// clang-format on

// The rule above agrees with every listed place.
static_assert([] {
  for (const KnownRecord& r : kKnownRecords)
    if (KnownRecordPosition(r.user, r.bank, r.sound) != r.position ||
        r.position - 1 + kSoundBytes - 1 != r.lastOffset)
      return false;
  for (const KnownBankName& b : kKnownBankNames)
    if (BankNameOffset(b.user, b.bank) != b.firstOffset) return false;
  return true;
}());

}  // namespace velmorant::testing
