// The function line on the whole-bank mark: each function works on the bank's name and its
// eight records and on no other byte, each change is one journal entry undone by one Ctrl-Z,
// and the expected bytes come from the layout's own offsets (support/known_offsets.h).

#include "editor/bank_transfer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "editor/transfer_fixture.h"
#include "platform/failure.h"
#include "shell/screen.h"
#include "support/known_offsets.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using namespace transfer_testing;
using testing::KnownBankNamePosition;
using testing::KnownRecordPosition;

const std::string kUndo = "\x1a";

// A bank as a bank file holds it: the bank's name, then its eight records.
Bytes BankIn(const Bytes& file, int user, int bank) {
  const auto name = file.begin() + (KnownBankNamePosition(user, bank) - 1);
  Bytes bytes(name, name + kNameLength);
  for (int s = 1; s <= kSoundsPerBank; ++s) {
    const Bytes record = RecordIn(file, user, bank, s);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

// Writes a bank (as BankIn gives it) into a file image; without its name when `withName` is
// false.
void PutBank(Bytes& file, int user, int bank, const Bytes& bytes, bool withName = true) {
  if (withName)
    std::copy_n(bytes.begin(), kNameLength, file.begin() + (KnownBankNamePosition(user, bank) - 1));
  for (int s = 1; s <= kSoundsPerBank; ++s)
    PutRecord(file, user, bank, s,
              Bytes(bytes.begin() + kNameLength + (s - 1) * kRecordLength,
                    bytes.begin() + kNameLength + s * kRecordLength));
}

// A name without the blanks after it, as the message line shows it.
std::string Trimmed(const std::string& name) {
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// "A.tm 1 03": a bank's place on the message line.
std::string BankText(const std::string& file, int user, int bank) {
  return file + " " + std::to_string(user) + (bank < 10 ? " 0" : " ") + std::to_string(bank);
}

Bytes BufferBank(const CopyBuffer& buffer) {
  Bytes bytes;
  if (buffer.Bank() == nullptr) return bytes;
  bytes.assign(buffer.Bank()->bankName.begin(), buffer.Bank()->bankName.end());
  for (const SoundRecord& r : buffer.Bank()->records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

struct BankPlace {
  int memo, user, bank;
};

struct BankMemos : TwoMemosTest {
  Bytes& Image(int memo) { return memo == 1 ? a : b; }
  const char* FileName(int memo) { return memo == 1 ? "A.tm" : "B.tm"; }
  Bytes Now(int memo) { return TestProgram::ReadFile(t.Dir() / FileName(memo)); }
  void Mark(const BankPlace& at) { t.state.editor.MoveTo({at.memo, at.user, at.bank, kWholeBank}); }
  // The function line and a choice, with the keys a prompt of it reads.
  void Choose(const std::string& digit, std::vector<std::string> more = {}) {
    more.insert(more.begin(), digit);
    t.console.Type(more);
    t.Call([](Program& q) { HandleEditKey(q, "RET"); });
  }
  void Key(const std::string& key) {
    t.Call([&](Program& q) { HandleEditKey(q, key); });
  }
  // The names the memo's tables show for a bank: its name and its eight sound names.
  std::vector<std::string> TableNames(const BankPlace& at) {
    const Memo& memo = t.state.memoTable.memos[static_cast<std::size_t>(at.memo)];
    std::vector<std::string> names = {memo.BankName({at.memo, at.user, at.bank})};
    for (int s = 1; s <= kSoundsPerBank; ++s)
      names.push_back(memo.SoundName({at.memo, at.user, at.bank, s}));
    return names;
  }
  // The names a loaded bank shows: the bank name and its records' name fields (the test
  // files' names hold no control bytes).
  static std::vector<std::string> NamesOf(const Bytes& bank) {
    std::vector<std::string> names = {std::string(bank.begin(), bank.begin() + kNameLength)};
    for (int s = 0; s < kSoundsPerBank; ++s) {
      const auto first = bank.begin() + kNameLength + s * kRecordLength;
      names.emplace_back(first, first + kNameLength);
    }
    return names;
  }
  // Every read and write of a memory file since the last Reset lies inside the name or the
  // records of one of the banks given (the journal's and other files' calls are not counted).
  void ExpectOnlyInside(const std::vector<BankPlace>& banks) {
    std::map<int, std::string> paths;
    for (const testing::FsCallRecord& r : o.fs.Trace()) {
      if (r.kind == testing::FsCall::kOpen) {
        paths[r.fd] = r.path;
        continue;
      }
      if (r.kind != testing::FsCall::kRead && r.kind != testing::FsCall::kWrite) continue;
      const std::string& path = paths[r.fd];
      if (path.size() < 3 || path.substr(path.size() - 3) != ".tm") continue;
      const long long first = r.offset, last = r.offset + static_cast<long long>(r.count) - 1;
      bool inside = false;
      for (const BankPlace& at : banks) {
        const long long name = testing::BankNameOffset(at.user, at.bank);
        const long long records = testing::RecordOffset(at.user, at.bank, 1);
        inside = inside || (first >= name && last < name + kNameLength) ||
                 (first >= records && last < records + testing::kBankBytes);
      }
      EXPECT_TRUE(inside) << testing::FsCallName(r.kind) << " of " << r.count << " bytes at "
                          << r.offset << " in " << path;
    }
  }
};

// Copy Sound and Insert Sound on the mark: the target bank (name and eight records) becomes
// the source bank byte for byte, every other byte of the file stays, the tables show the
// names, and one Ctrl-Z puts all nine ranges back.
struct CopyInsertCase {
  const char* label;
  BankPlace from, to;
};

class BankCopyInsert : public BankMemos, public ::testing::WithParamInterface<CopyInsertCase> {};

TEST_P(BankCopyInsert, TheTargetBankBecomesTheSourceBankAndOneUndoPutsItBack) {
  const CopyInsertCase& c = GetParam();
  const Bytes source = BankIn(Image(c.from.memo), c.from.user, c.from.bank);
  Mark(c.from);
  o.fs.Reset();
  Choose("3");
  ASSERT_EQ(t.state.copyBuffer.State(), BufferState::kBank);
  EXPECT_EQ(BufferBank(t.state.copyBuffer), source);
  EXPECT_EQ(t.state.copyBuffer.name, NamesOf(source)[0]);
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000)});
  EXPECT_EQ(t.state.notice, "Copied bank " + Trimmed(NamesOf(source)[0]) + " from " +
                                BankText(FileName(c.from.memo), c.from.user, c.from.bank));
  t.state.notice.clear();
  DrawEditScreen(p);
  const std::string row21 = "Bank  Memo" + FormatNumber(c.from.memo) + "  User" +
                            FormatNumber(c.from.user) + "  Bank" + FormatNumber(c.from.bank) +
                            "  (" + NamesOf(source)[0] + ")";
  EXPECT_EQ(t.Row(21, 3, 2 + static_cast<int>(row21.size())), row21);
  // The sound list of the buffer's bank marks all eight numbers as the buffer's origin.
  for (int row = 4; row <= 11; ++row) {
    const Cell number = t.At(row, 48);
    EXPECT_TRUE(number.fg == 7 && number.bg == 9) << "row " << row;
  }

  Mark(c.to);
  const Bytes before = Now(c.to.memo);
  Bytes expected = before;
  PutBank(expected, c.to.user, c.to.bank, source);
  o.events.clear();
  Choose("4");
  EXPECT_EQ(FirstDifference(Now(c.to.memo), expected), -1);
  EXPECT_EQ(TableNames(c.to), NamesOf(source));
  EXPECT_EQ(o.Count("journal sync"), 1u) << "one entry for the bank";
  EXPECT_EQ(o.Count("sync"), 1u) << "the memory file flushed once";
  EXPECT_EQ(o.Count("write"), 9u) << "the name and eight records";
  EXPECT_EQ(t.state.notice, "Inserted bank " + Trimmed(NamesOf(source)[0]) + " into " +
                                BankText(FileName(c.to.memo), c.to.user, c.to.bank));
  ExpectOnlyInside({c.from, c.to});

  Key(kUndo);
  EXPECT_EQ(FirstDifference(Now(c.to.memo), before), -1);
  EXPECT_EQ(TableNames(c.to), NamesOf(BankIn(before, c.to.user, c.to.bank)));
}

INSTANTIATE_TEST_SUITE_P(
    Banks, BankCopyInsert,
    ::testing::Values(CopyInsertCase{"WithinAFile", {1, 1, 3}, {1, 2, 14}},
                      CopyInsertCase{"AcrossFiles", {2, 2, 16}, {1, 1, 1}},
                      CopyInsertCase{"FromTheEndOfAQuarterToTheStartOfOne", {1, 1, 8}, {2, 1, 9}}),
    ByLabel());

// Swap Sound on the mark exchanges the buffer's origin bank with the cursor's bank (names and
// records), within a file or between two; the buffer then holds what stands at its origin,
// and one Ctrl-Z puts both banks back.
struct SwapCase {
  const char* label;
  BankPlace origin, cursor;
};

class BankSwap : public BankMemos, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(BankSwap, TheTwoBanksChangePlacesAndOneUndoPutsBothBack) {
  const SwapCase& c = GetParam();
  const Bytes beforeA = a, beforeB = b;
  const Bytes atOrigin = BankIn(Image(c.origin.memo), c.origin.user, c.origin.bank);
  const Bytes atCursor = BankIn(Image(c.cursor.memo), c.cursor.user, c.cursor.bank);
  Mark(c.origin);
  Choose("3");
  Mark(c.cursor);
  Bytes expectA = a, expectB = b;
  PutBank(c.cursor.memo == 1 ? expectA : expectB, c.cursor.user, c.cursor.bank, atOrigin);
  PutBank(c.origin.memo == 1 ? expectA : expectB, c.origin.user, c.origin.bank, atCursor);
  o.fs.Reset();
  o.events.clear();
  t.state.notice.clear();
  Choose("5");
  EXPECT_EQ(FirstDifference(Now(1), expectA), -1);
  EXPECT_EQ(FirstDifference(Now(2), expectB), -1);
  EXPECT_EQ(TableNames(c.cursor), NamesOf(atOrigin));
  EXPECT_EQ(TableNames(c.origin), NamesOf(atCursor));
  EXPECT_EQ(BufferBank(t.state.copyBuffer), atCursor) << "the buffer holds its origin's bank";
  EXPECT_EQ(t.state.copyBuffer.origin,
            (Position{c.origin.memo, c.origin.user, c.origin.bank, kWholeBank}));
  EXPECT_EQ(o.Count("journal sync"), 1u);
  EXPECT_EQ(t.state.notice, "Swapped bank " + Trimmed(NamesOf(atOrigin)[0]) + " into " +
                                BankText(FileName(c.cursor.memo), c.cursor.user, c.cursor.bank) +
                                " and bank " + Trimmed(NamesOf(atCursor)[0]) + " into " +
                                BankText(FileName(c.origin.memo), c.origin.user, c.origin.bank));
  ExpectOnlyInside({c.origin, c.cursor});

  Key(kUndo);
  EXPECT_EQ(FirstDifference(Now(1), beforeA), -1);
  EXPECT_EQ(FirstDifference(Now(2), beforeB), -1);
}

INSTANTIATE_TEST_SUITE_P(Banks, BankSwap,
                         ::testing::Values(SwapCase{"WithinAFile", {1, 1, 3}, {1, 2, 9}},
                                           SwapCase{"BetweenTwoFiles", {1, 1, 3}, {2, 2, 16}},
                                           SwapCase{"OnItsOwnOrigin", {2, 1, 5}, {2, 1, 5}}),
                         ByLabel());

// A swap whose write fails at any of its records, or tears one in half, gives both banks and
// both files their old bytes back before the failure is reported, and the tables keep their
// names.
struct SwapFailureCase {
  const char* label;
  int failWrite;  // among the memory-file writes: the cursor bank's name and records (1-9),
                  // then the origin bank's (10-18)
  bool torn;
};

class BankSwapFailure : public BankMemos, public ::testing::WithParamInterface<SwapFailureCase> {};

TEST_P(BankSwapFailure, LeavesBothBanksAsTheyWere) {
  const SwapFailureCase& c = GetParam();
  Mark({1, 2, 4});
  Choose("3");
  Mark({2, 1, 12});
  const auto namesOrigin = TableNames({1, 2, 4});
  const auto namesCursor = TableNames({2, 1, 12});
  t.console.ClearSounds();
  // The journal entry is the swap's first write.
  if (c.torn)
    o.fs.ShortWriteNth(c.failWrite + 1, ENOSPC);
  else
    o.fs.FailNth(testing::FsCall::kWrite, c.failWrite + 1, ENOSPC);
  try {
    SwapBank(p);
    ADD_FAILURE() << "the failure was not reported";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Code(), code::kDiskFull);
  }
  EXPECT_EQ(FirstDifference(Now(1), a), -1);
  EXPECT_EQ(FirstDifference(Now(2), b), -1);
  EXPECT_EQ(TableNames({1, 2, 4}), namesOrigin);
  EXPECT_EQ(TableNames({2, 1, 12}), namesCursor);
  EXPECT_TRUE(t.console.Sounds().empty());
  EXPECT_EQ(o.fs.OpenDescriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, BankSwapFailure,
                         ::testing::Values(SwapFailureCase{"CursorBankName", 1, false},
                                           SwapFailureCase{"CursorFirstRecord", 2, false},
                                           SwapFailureCase{"OriginBankName", 10, false},
                                           SwapFailureCase{"OriginFourthRecordTorn", 14, true},
                                           SwapFailureCase{"OriginLastRecordTorn", 18, true}),
                         ByLabel());

// Clear Sound on the mark writes the clear template over the eight records; the bank's name
// stays in the file and in the table, and every sound shows "   * CLEAR *    ".
TEST_F(BankMemos, ClearWritesTheTemplateOverTheEightRecordsAndKeepsTheBankName) {
  t.state.clearTemplate.bytes = testing::RecordOf(0x3c);
  const BankPlace at{2, 2, 9};
  const std::string bankName = TableNames(at)[0];
  Bytes cleared = BankIn(b, at.user, at.bank);
  for (int s = 0; s < kSoundsPerBank; ++s)
    std::fill_n(cleared.begin() + kNameLength + s * kRecordLength, kRecordLength, 0x3c);
  Bytes expected = b;
  PutBank(expected, at.user, at.bank, cleared, false);
  Mark(at);
  o.fs.Reset();
  Choose("6");
  EXPECT_EQ(FirstDifference(Now(2), expected), -1);
  EXPECT_EQ(TableNames(at),
            (std::vector<std::string>{bankName, "   * CLEAR *    ", "   * CLEAR *    ",
                                      "   * CLEAR *    ", "   * CLEAR *    ", "   * CLEAR *    ",
                                      "   * CLEAR *    ", "   * CLEAR *    ", "   * CLEAR *    "}));
  EXPECT_EQ(t.state.notice, "Cleared bank " + BankText("B.tm", 2, 9));
  ExpectOnlyInside({at});
  t.state.notice.clear();
  Key(kUndo);
  EXPECT_EQ(FirstDifference(Now(2), b), -1);
  EXPECT_EQ(t.state.notice, "Undone: Clear Sound, " + BankText("B.tm", 2, 9));
}

// Compare on the mark counts the differing data bytes of the buffer's bank and the cursor's
// bank over all eight records, and the sounds they lie in; names are never compared.
TEST_F(BankMemos, CompareCountsDataBytesAndSoundsOverTheEightRecords) {
  struct Change {
    int sound;
    int byte;  // within the record; below 16 the sound's name
  };
  const struct {
    const char* label;
    std::vector<Change> changes;
    bool bankName;
    std::string message;
  } cases[] = {
      {"none", {}, false, "Banks are the same !"},
      {"names only", {{1, 0}, {8, 15}}, true, "Banks are the same !"},
      {"one byte", {{5, 16}}, false, "1 difference in 1 sound"},
      {"twelve in three",
       {{1, 16},
        {1, 712},
        {1, 300},
        {4, 20},
        {4, 21},
        {4, 22},
        {4, 400},
        {8, 16},
        {8, 17},
        {8, 500},
        {8, 600},
        {8, 712}},
       false,
       "12 differences in 3 sounds"},
  };
  const BankPlace at{1, 1, 7};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestProgram::WriteFile(t.Dir() / "A.tm", a);
    Mark(at);
    Choose("3");
    Bytes changed = a;
    for (const Change& ch : c.changes) {
      const long long offset = testing::RecordOffset(at.user, at.bank, ch.sound) + ch.byte;
      changed[static_cast<std::size_t>(offset)] ^= 0xff;
    }
    if (c.bankName) changed[static_cast<std::size_t>(testing::BankNameOffset(1, 7))] ^= 0xff;
    TestProgram::WriteFile(t.Dir() / "A.tm", changed);
    o.rowsAtPause.clear();
    o.fs.Reset();
    Choose("0");
    ASSERT_EQ(o.rowsAtPause.size(), 1u);
    EXPECT_EQ(o.rowsAtPause[0], MessageRow(c.message));
    EXPECT_EQ(o.fs.Calls(testing::FsCall::kWrite), 0);
    EXPECT_EQ(FirstDifference(Now(1), changed), -1);
    ExpectOnlyInside({at});
  }
}

TEST(BankFileName, IsCutToEightAndGetsBnkUnlessItEndsSo) {
  const std::pair<std::string, std::string> cases[] = {
      {"PIANOS", "PIANOS.BNK"},      {"pads.bnk", "pads.bnk"},
      {"LONGNAMES", "LONGNAME.BNK"}, {"", ".BNK"},
      {"a.snd", "a.snd.BNK"},        {"x.BnK", "x.BnK"},
      {"A:set", "A:set.BNK"},        {"BANKFILE.BNK", "BANKFILE.BNK"}};
  for (const auto& [entry, name] : cases) EXPECT_EQ(BankFileName(entry), name) << entry;
}

// Save Sound on the mark writes the bank file: the bank's name, then its eight records, 5,720
// bytes; Load Sound on the mark writes one over the cursor's bank as one change.
TEST_F(BankMemos, SaveWritesTheBankFileAndLoadWritesItOverAnotherBank) {
  const Bytes saved = BankIn(a, 2, 7);
  ASSERT_EQ(saved.size(), 5720u);
  Mark({1, 2, 7});
  o.fs.Reset();
  Choose("8", {"pianos", "RET"});
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "pianos.BNK"), saved);
  EXPECT_EQ(t.state.notice, "Saved bank " + Trimmed(NamesOf(saved)[0]) + " from " +
                                BankText("A.tm", 2, 7) + " to pianos.BNK");
  EXPECT_EQ(FirstDifference(Now(1), a), -1);
  ExpectOnlyInside({{1, 2, 7}});

  const BankPlace to{2, 1, 2};
  Bytes expected = b;
  PutBank(expected, to.user, to.bank, saved);
  Mark(to);
  t.state.notice.clear();
  o.fs.Reset();
  o.events.clear();
  Choose("7", {"pianos", "RET"});
  EXPECT_EQ(FirstDifference(Now(2), expected), -1);
  EXPECT_EQ(TableNames(to), NamesOf(saved));
  EXPECT_EQ(o.Count("journal sync"), 1u);
  EXPECT_EQ(t.state.notice, "Loaded bank " + Trimmed(NamesOf(saved)[0]) + " from pianos.BNK into " +
                                BankText("B.tm", 1, 2));
  ExpectOnlyInside({to});
  Key(kUndo);
  EXPECT_EQ(FirstDifference(Now(2), b), -1);
}

// As a single-sound file: saving over a longer file replaces its first 5,720 bytes and keeps
// the rest; loading a shorter file reads the missing bytes as zeros.
TEST_F(BankMemos, BankFilesOfOtherLengths) {
  const Bytes saved = BankIn(a, 1, 16);
  Bytes longer(6000, 0x77);
  TestProgram::WriteFile(t.Dir() / "LONG.BNK", longer);
  std::copy(saved.begin(), saved.end(), longer.begin());
  Mark({1, 1, 16});
  Choose("8", {"LONG", "RET"});
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "LONG.BNK"), longer);

  Bytes shortFile(100);
  for (std::size_t i = 0; i < shortFile.size(); ++i)
    shortFile[i] = static_cast<std::uint8_t>(i + 40);
  TestProgram::WriteFile(t.Dir() / "SHORT.BNK", shortFile);
  Bytes padded = shortFile;
  padded.resize(5720, 0);
  Bytes expected = a;
  PutBank(expected, 2, 3, padded);
  Mark({1, 2, 3});
  Choose("7", {"SHORT", "RET"});
  EXPECT_EQ(FirstDifference(Now(1), expected), -1);
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "SHORT.BNK"), shortFile);
}

TEST_F(BankMemos, LoadingAMissingBankFileFailsAndCreatesNothing) {
  Mark({2, 2, 2});
  t.console.Type({"7", "absent", "RET"});
  try {
    HandleEditKey(p, "RET");
    ADD_FAILURE() << "the missing file was not reported";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Code(), code::kFileNotFound);
  }
  EXPECT_FALSE(fs::exists(t.Dir() / "absent.BNK"));
  EXPECT_EQ(FirstDifference(Now(2), b), -1);
}

// A save whose write or flush fails removes the bank file it created, and leaves one that was
// there before.
TEST_F(BankMemos, AFailedSaveRemovesOnlyAFileItCreated) {
  const struct {
    const char* label;
    testing::FsCall failing;
    bool existed;
  } cases[] = {{"new file, write", testing::FsCall::kWrite, false},
               {"new file, flush", testing::FsCall::kSync, false},
               {"existing file, write", testing::FsCall::kWrite, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = t.Dir() / "OUT.BNK";
    fs::remove(file);
    if (c.existed) TestProgram::WriteFile(file, Bytes(10, 1));
    Mark({1, 1, 1});
    o.fs.FailNth(c.failing, 1, ENOSPC);
    t.console.Type({"8", "out", "RET"});
    try {
      HandleEditKey(p, "RET");
      ADD_FAILURE() << "the failure was not reported";
    } catch (const Failure& f) {
      EXPECT_EQ(f.Code(), code::kDiskFull);
    }
    o.fs.ClearFault();
    EXPECT_EQ(fs::exists(file), c.existed);
    EXPECT_EQ(o.fs.OpenDescriptors(), 0);
  }
}

// The journal keeps a bank swap between two files (two names and sixteen records) as one entry
// that reads back: the next run of the program undoes it with one Ctrl-Z.
TEST_F(BankMemos, ABankSwapBetweenTwoFilesIsUndoneInTheNextRun) {
  Mark({1, 1, 3});
  Choose("3");
  Mark({2, 2, 16});
  Choose("5");
  ASSERT_NE(FirstDifference(Now(1), a), -1);
  ASSERT_NE(FirstDifference(Now(2), b), -1);

  t.Restart();
  std::string setup = " 2 \r\nA.tm\r\nB.tm\r\n";
  for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
  TestProgram::WriteText(t.Dir() / "S.SET", setup);
  t.console.keepSnapshots = true;
  t.console.Type({"3", "RET", "S", "RET", "2", "RET", kUndo, "ESC", "ESC"});
  t.Run();
  EXPECT_EQ(FirstDifference(Now(1), a), -1);
  EXPECT_EQ(FirstDifference(Now(2), b), -1);
  const TextScreen& edit = t.console.snapshots[t.console.snapshots.size() - 2];
  EXPECT_EQ(edit.Text(23), MessageRow("Undone: Swap Sound, B.tm 2 16 / A.tm 1 03"));
}

}  // namespace
}  // namespace velmorant
