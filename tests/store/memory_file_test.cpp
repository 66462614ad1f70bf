/*
 * Pins the byte layout of a memory file and checks that access to it keeps to that layout.
 * Positions count from 1, so the tests subtract 1 to get file offsets. The layout tests compare
 * the position functions with tables and rules held in the test support code. The access tests
 * then read and write through File and check the raw bytes of the file on disk.
 */
#include "store/memory_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/failure.h"
#include "support/known_offsets.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using testing::Bytes;
using testing::TestProgram;

TEST(MemoryFileLayout, RecordPositionsOfTheTable) {
  for (const testing::KnownRecord& c : testing::kKnownRecords) {
    SCOPED_TRACE(std::to_string(c.user) + "/" + std::to_string(c.bank) + "/" +
                 std::to_string(c.sound));
    EXPECT_EQ(RecordPosition(c.user, c.bank, c.sound), c.position);
    EXPECT_EQ(RecordPosition(c.user, c.bank, c.sound) - 1 + kRecordLength - 1, c.lastOffset);
    // A full key is the user digit, two bank digits and the sound digit, so a bank below 10 needs
    // its leading 0: user 1, bank 1, sound 1 gives 1011.
    std::string key = std::to_string(c.user) + (c.bank < 10 ? "0" : "") + std::to_string(c.bank) +
                      std::to_string(c.sound);
    EXPECT_EQ(SoundPosition(key), c.position) << key;
  }
}

TEST(MemoryFileLayout, BankNamePositionsOfTheTable) {
  for (const testing::KnownBankName& c : testing::kKnownBankNames)
    EXPECT_EQ(BankNamePosition(c.user, c.bank) - 1, c.firstOffset) << c.user << "/" << c.bank;
}

TEST(MemoryFileLayout, NumericRuleEqualsKeyRuleEverywhereAndStaysInsideTheNameAreas) {
  for (int user = 1; user <= 2; ++user) {
    for (int bank = 1; bank <= 16; ++bank) {
      // Each user has two quarters of 65536 bytes, one for banks 1 to 8 and one for banks 9 to 16;
      // user 2, bank 9 lies in the one at 131072 + 65536 = 196608.
      long long quarterStart = (user - 1) * 131072LL + (bank > 8 ? 65536 : 0);
      EXPECT_EQ(BankNamePosition(user, bank), testing::KnownBankNamePosition(user, bank));
      long long name = BankNamePosition(user, bank) - 1 - quarterStart;
      EXPECT_GE(name, 16);
      EXPECT_LE(name + 15, 143);
      for (int sound = 1; sound <= 8; ++sound) {
        char key[8];
        std::snprintf(key, sizeof key, "%d%02d%d", user, bank, sound);
        long long p = RecordPosition(user, bank, sound);
        EXPECT_EQ(SoundPosition(key), p) << key;
        EXPECT_EQ(p, testing::KnownRecordPosition(user, bank, sound)) << key;
        long long offset = p - 1 - quarterStart;
        EXPECT_GE(offset, 144) << key;
        // The 64 records of 713 bytes start at offset 144 of the quarter, so the last one ends at
        // 144 + 64 * 713 - 1 = 45775.
        EXPECT_LE(offset + kRecordLength - 1, 45775) << key;
      }
    }
  }
}

TEST(MemoryFileLayout, SoundKeys) {
  // A three-digit key has a one-digit bank: 125 is bank 2, sound 5, the thirteenth record, at 144
  // + 12 * 713 + 1 = 8701. A key that names no sound gives 0, where RecordPosition throws.
  const struct {
    const char* key;
    long long position;
  } cases[] = {
      {"1011", 145}, {"111", 145}, {"125", 8701}, {"2168", 241672}, {"3011", 0},
      {"1001", 0},   {"1171", 0},  {"1010", 0},   {"1019", 0},      {"10111", 0},
      {"", 0},       {"1ab1", 0},  {"0011", 0},   {"11", 0},        {"2091", 196753},
  };
  for (const auto& c : cases) EXPECT_EQ(SoundPosition(c.key), c.position) << '"' << c.key << '"';
}

TEST(MemoryFileLayout, InvalidNumbersAreRefusedBeforeAnyPosition) {
  // Each row puts one number out of range; kWholeBank marks a bank as a whole, so it is refused as
  // a sound number.
  const int invalid[][3] = {{0, 1, 1}, {3, 1, 1}, {1, 0, 1},         {1, 17, 1},
                            {1, 1, 0}, {1, 1, 9}, {1, 1, kWholeBank}};
  for (const auto& c : invalid) {
    try {
      (void)RecordPosition(c[0], c[1], c[2]);
      ADD_FAILURE() << c[0] << c[1] << c[2];
    } catch (const Failure& f) {
      EXPECT_EQ(f.Code(), code::kIllegalCall);
      EXPECT_EQ(f.Location(), kLocationRoutines);
    }
  }
  EXPECT_THROW((void)BankNamePosition(1, 17), Failure);
  EXPECT_THROW((void)BankNamePosition(0, 1), Failure);
}

TEST(MemoryFileAccess, ShortFileReadsZeroAndAWriteLengthensIt) {
  TestProgram t;
  // 131072 bytes are user 1's half only, so user 2's first record lies wholly past the end.
  TestProgram::WriteFile("half.tm", Bytes(131072, 0xAB));
  {
    File file = File::OpenOrCreate(t.files, "half.tm");
    SoundRecord record = ReadRecord(file, 2, 1, 1);
    EXPECT_EQ(record, SoundRecord{});
    file.Close();
  }
  EXPECT_EQ(std::filesystem::file_size("half.tm"), 131072u);
  {
    File file = File::OpenOrCreate(t.files, "half.tm");
    SoundRecord record;
    record.fill(0x5A);
    WriteRecord(file, 2, 1, 1, record);
    file.Close();
  }
  Bytes after = TestProgram::ReadFile("half.tm");
  // The record starts at 131072 + 144 = 131216 and takes 713 bytes; the 144 bytes skipped before
  // it read as zero.
  ASSERT_EQ(after.size(), 131929u);
  EXPECT_EQ(after[131071], 0xAB);
  EXPECT_EQ(after[131215], 0x00);
  EXPECT_EQ(after[131216], 0x5A);
  EXPECT_EQ(after[131928], 0x5A);
}

TEST(MemoryFileAccess, WritingEveryRecordAndNameLeavesTheUnusedAreasAlone) {
  TestProgram t;
  const Bytes before = testing::MakeMemoryFile(4);
  TestProgram::WriteFile("full.tm", before);
  {
    File file = File::OpenOrCreate(t.files, "full.tm");
    SoundRecord record;
    record.fill(0x11);
    for (int user = 1; user <= 2; ++user) {
      for (int bank = 1; bank <= 16; ++bank) {
        WriteName(file, testing::KnownBankNamePosition(user, bank), "NEW");
        for (int sound = 1; sound <= 8; ++sound) WriteRecord(file, user, bank, sound, record);
      }
    }
    EXPECT_EQ(ReadName(file, testing::KnownBankNamePosition(2, 16)), "NEW" + std::string(13, ' '));
    file.Close();
  }
  Bytes after = TestProgram::ReadFile("full.tm");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t q = 0; q < 4; ++q) {
    std::size_t start = q * 65536;
    // The first 16 bytes of a quarter and those from 45776 on belong to no name or record, so they
    // must keep their old contents.
    for (std::size_t i = 0; i < 16; ++i) ASSERT_EQ(after[start + i], before[start + i]) << q;
    for (std::size_t i = 45776; i < 65536; ++i)
      ASSERT_EQ(after[start + i], before[start + i]) << q << " " << i;
    for (std::size_t i = 144; i < 45776; ++i) ASSERT_EQ(after[start + i], 0x11) << q << " " << i;
  }
}

}  // namespace
}  // namespace velmorant
