// Every file-touching operation of the program, run with a fault at each of its file calls in
// turn and each of the errors a disk gives: the error screen shows the code of that failure,
// every descriptor is closed, the program is back at the main menu and does the same operation
// again without a fault, and no byte outside the bytes the operation addresses has changed; a
// write or a flush of a memory file that fails leaves, by the error screen, every range the
// change addresses in its old bytes (rolled back, never half written).
// A fault in a call on the change journal is no failure of the operation: it goes ahead as
// without the fault, and the message line says that undo is not available.

#include "support/fault_matrix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "shell/screen.h"
#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/proof_program.h"

namespace velmorant::testing {
namespace {

constexpr int kUser = 2, kBank = 9, kSound = 8;                     // the cursor, in A.tm
constexpr int kOriginUser = 1, kOriginBank = 16, kOriginSound = 3;  // the buffer, in B.tm

Bytes Record713(int seed) {
  Bytes b(kRecordLength);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return b;
}

std::string SetupText(const std::vector<std::string>& names, const std::vector<int>& marks) {
  std::string text = FormatNumber(static_cast<long long>(names.size())) + "\r\n";
  for (const std::string& n : names) text += n + "\r\n";
  for (int i = 0; i < 36; ++i)
    text +=
        FormatNumber(i < static_cast<int>(marks.size()) ? marks[static_cast<std::size_t>(i)] : 0) +
        "\r\n";
  return text;
}

// Three memory files loaded as memos 1-3, a clear template, a single-sound file, an existing
// output file, an old setup, the cursor on user 2, bank 9, sound 8 of memo 1 and a buffer
// filled from user 1, bank 16, sound 3 of memo 2.
void ArrangeCommon(TestProgram& fx) {
  const auto& dir = fx.Dir();
  const Bytes &a = MemoryFileFor(1), &b = MemoryFileFor(2), &c = MemoryFileFor(3);
  TestProgram::WriteFile(dir / "A.tm", a);
  TestProgram::WriteFile(dir / "B.tm", b);
  TestProgram::WriteFile(dir / "C.tm", c);
  Bytes clear = Record713(5);
  std::memcpy(clear.data(), "   * CLEAR *    ", 16);
  TestProgram::WriteFile(dir / "clear.snd", clear);
  TestProgram::WriteFile(dir / "pad.snd", Record713(6));
  Bytes out = Record713(7);
  out.resize(1000, 0x5a);
  TestProgram::WriteFile(dir / "out.SND", out);
  TestProgram::WriteText(dir / "old.SET", SetupText({"A.tm", "B.tm"}, {1, 2, 3, 4}));
  Bytes bank(kNameLength, 'K');
  for (int seed = 8; seed < 8 + kSoundsPerBank; ++seed) {
    const Bytes record = Record713(seed);
    bank.insert(bank.end(), record.begin(), record.end());
  }
  TestProgram::WriteFile(dir / "pad.bnk", bank);

  fx.LoadNames(1, "A.tm");
  fx.LoadNames(2, "B.tm");
  fx.LoadNames(3, "C.tm");
  ProgramState& st = fx.state;
  st.editor.memo = 1;
  st.editor.user = kUser;
  st.editor.bank = kBank;
  st.editor.sound = kSound;
  st.bookmarks.slots[1] = Bookmark{2, 1, 5, 3};
  std::copy(clear.begin(), clear.end(), st.clearTemplate.bytes.begin());
  CopyBuffer& buf = st.copyBuffer;
  buf.TakeOrigin({2, kOriginUser, kOriginBank, kOriginSound},
                 SoundNameFor(2, kOriginUser, kOriginBank, kOriginSound), "B.tm");
  buf.HoldSound(RecordAt(b, testing::KnownRecordPosition(kOriginUser, kOriginBank, kOriginSound)));
}

// The name and the eight records of a bank of a memory file, as the copy buffer holds them.
BankRecords BankOf(const Bytes& file, int user, int bank) {
  BankRecords held;
  const auto name = file.begin() + (testing::KnownBankNamePosition(user, bank) - 1);
  std::copy(name, name + kNameLength, held.bankName.begin());
  for (int s = 1; s <= kSoundsPerBank; ++s)
    held.records[static_cast<std::size_t>(s - 1)] =
        RecordAt(file, testing::KnownRecordPosition(user, bank, s));
  return held;
}

// The cursor on the whole-bank mark of its bank, and the buffer holding the origin's bank.
void ArrangeBanks(ProgramState& st) {
  st.editor.sound = kWholeBank;
  CopyBuffer& buf = st.copyBuffer;
  buf.TakeOrigin({2, kOriginUser, kOriginBank, kWholeBank},
                 BankNameFor(2, kOriginUser, kOriginBank), "B.tm");
  buf.HoldBank(BankOf(MemoryFileFor(2), kOriginUser, kOriginBank));
}

// A bank's eight records and its name.
Range BankRecordsIn(const std::string& file, int user, int bank) {
  return {file, testing::KnownRecordPosition(user, bank, 1), testing::kBankBytes};
}
Range BankNameIn(const std::string& file, int user, int bank) {
  return {file, testing::KnownBankNamePosition(user, bank), kNameLength};
}

Range CursorRecord() {
  return {"A.tm", testing::KnownRecordPosition(kUser, kBank, kSound), kRecordLength};
}

std::vector<std::string> Edit(std::vector<std::string> keys) {
  std::vector<std::string> all{"2", "RET"};
  all.insert(all.end(), keys.begin(), keys.end());
  all.push_back("ESC");
  return all;
}

Operation Op(const char* name, std::vector<std::string> keys, std::vector<Range> addressed,
             std::vector<std::string> wholeFiles = {}, Repeat repeat = Repeat::kSame,
             std::function<void(ProgramState&)> arrange = nullptr) {
  return Operation{name,
                   std::move(keys),
                   std::move(addressed),
                   std::move(wholeFiles),
                   repeat,
                   std::move(arrange),
                   false};
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> ops = [] {
    std::vector<Operation> v;
    Operation startUp = Op("StartUp", {}, {}, {}, Repeat::kNone);
    startUp.startUp = true;
    v.push_back(startUp);
    v.push_back(Op("LoadMemo", {"1", "RET", "2", "RET", "y", "RET", "C", "RET"}, {}, {}));
    v.push_back(Op("LoadSetup", {"3", "RET", "old", "RET"}, {}, {}));
    v.push_back(Op("SaveSetupOverOld", {"4", "RET", "old", "RET"}, {}, {"old.SET"}));
    v.push_back(Op("SaveSetupNew", {"4", "RET", "new", "RET"}, {}, {"new.SET"}));
    v.push_back(Op("NameBank", Edit({"RET", "1", "X", "RET"}),
                   {{"A.tm", testing::KnownBankNamePosition(kUser, kBank), kNameLength}}, {}));
    v.push_back(Op("NameSound", Edit({"RET", "2", "X", "RET"}),
                   {{"A.tm", testing::KnownRecordPosition(kUser, kBank, kSound), kNameLength}},
                   {}));
    v.push_back(Op("CopySound", Edit({"RET", "3"}), {}, {}));
    v.push_back(Op("InsertSound", Edit({"RET", "4"}), {CursorRecord()}, {}));
    v.push_back(Op("SwapAcrossFiles", Edit({"RET", "5"}),
                   {CursorRecord(),
                    {"B.tm", testing::KnownRecordPosition(kOriginUser, kOriginBank, kOriginSound),
                     kRecordLength}},
                   {}, Repeat::kSwap));
    v.push_back(Op("SwapWithinFile", Edit({"RET", "5"}),
                   {CursorRecord(), {"A.tm", testing::KnownRecordPosition(1, 2, 5), kRecordLength}},
                   {}, Repeat::kSwap, [](ProgramState& st) {
                     CopyBuffer& buf = st.copyBuffer;
                     const Bytes& a = MemoryFileFor(1);
                     buf.TakeOrigin({1, 1, 2, 5}, SoundNameFor(1, 1, 2, 5), "A.tm");
                     buf.HoldSound(RecordAt(a, testing::KnownRecordPosition(1, 2, 5)));
                   }));
    v.push_back(Op("ClearSound", Edit({"RET", "6"}), {CursorRecord()}, {}));
    v.push_back(Op("LoadSound", Edit({"RET", "7", "pad.snd", "RET"}), {CursorRecord()}, {}));
    v.push_back(Op("SaveSound", Edit({"RET", "8", "out", "RET"}), {{"out.SND", 1, kRecordLength}}));
    v.push_back(Op("CompareSound", Edit({"RET", "0"}), {}, {}));
    v.push_back(Op("FindSameSound", Edit({"F3"}), {}, {}));
    v.push_back(Op("LockedRefresh", Edit({"x"}), {}, {}, Repeat::kSame,
                   [](ProgramState& st) { st.copyBuffer.locked = true; }));
    // On the whole-bank mark: the cursor's bank of A.tm and the buffer's bank of B.tm.
    const Range cursorBank = BankRecordsIn("A.tm", kUser, kBank);
    const Range cursorBankName = BankNameIn("A.tm", kUser, kBank);
    v.push_back(Op("CopyBank", Edit({"RET", "3"}), {}, {}, Repeat::kSame, ArrangeBanks));
    v.push_back(Op("InsertBank", Edit({"RET", "4"}), {cursorBank, cursorBankName}, {},
                   Repeat::kSame, ArrangeBanks));
    v.push_back(Op("SwapBanksAcrossFiles", Edit({"RET", "5"}),
                   {cursorBank, BankRecordsIn("B.tm", kOriginUser, kOriginBank), cursorBankName,
                    BankNameIn("B.tm", kOriginUser, kOriginBank)},
                   {}, Repeat::kSwap, ArrangeBanks));
    v.push_back(Op("ClearBank", Edit({"RET", "6"}), {cursorBank}, {}, Repeat::kSame, ArrangeBanks));
    v.push_back(Op("LoadBank", Edit({"RET", "7", "pad.bnk", "RET"}), {cursorBank, cursorBankName},
                   {}, Repeat::kSame, ArrangeBanks));
    v.push_back(Op("SaveBank", Edit({"RET", "8", "out", "RET"}), {}, {"out.BNK"}, Repeat::kSame,
                   ArrangeBanks));
    v.push_back(Op("CompareBank", Edit({"RET", "0"}), {}, {}, Repeat::kSame, ArrangeBanks));
    v.push_back(Op("LockedBankRefresh", Edit({"x"}), {}, {}, Repeat::kSame, [](ProgramState& st) {
      ArrangeBanks(st);
      st.copyBuffer.locked = true;
    }));
    return v;
  }();
  return ops;
}

class FaultMatrix : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(FaultMatrix, EveryStepEndsOnTheErrorScreenAndLosesNothing) {
  const Operation& op = Operations()[static_cast<std::size_t>(std::get<0>(GetParam()))];
  int errorNumber = std::get<1>(GetParam());
  Baseline base = RunWithoutFault(op, ArrangeCommon);
  for (const std::string& p : base.problems) ADD_FAILURE() << op.name << " without a fault: " << p;
  if (!base.problems.empty()) return;
  // Every operation of the table works on files; one that makes no file call has lost its work.
  ASSERT_FALSE(base.steps.empty()) << op.name << " makes no file call";
  int failed = 0;
  for (const FsCallRecord& step : base.steps) {
    std::vector<std::string> problems = RunCase(op, base, step, errorNumber);
    if (problems.empty()) continue;
    ++failed;
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    ADD_FAILURE() << op.name << ", " << Describe(step) << " fails with " << ErrnoName(errorNumber)
                  << ":" << all;
  }
  std::printf("[matrix] %s %s: %zu steps, %zu passed, %d failed\n", op.name, ErrnoName(errorNumber),
              base.steps.size(), base.steps.size() - static_cast<std::size_t>(failed), failed);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FaultMatrix,
    ::testing::Combine(::testing::Range(0, static_cast<int>(Operations().size())),
                       ::testing::Values(ENOSPC, EIO, EACCES, EROFS, EMFILE, ENOENT)),
    [](const ::testing::TestParamInfo<FaultMatrix::ParamType>& p) {
      return std::string(Operations()[static_cast<std::size_t>(std::get<0>(p.param))].name) + "_" +
             ErrnoName(std::get<1>(p.param));
    });

// A disk that fills up in the middle of a write: half the bytes are written, the rest fails.
// The same promises hold; a swap still leaves both records old or both exchanged.
class ShortWrites : public ::testing::TestWithParam<int> {};

TEST_P(ShortWrites, AHalfWrittenRecordEndsOnTheErrorScreenAndLosesNothingElse) {
  const Operation& op = Operations()[static_cast<std::size_t>(GetParam())];
  Baseline base = RunWithoutFault(op, ArrangeCommon);
  for (const std::string& p : base.problems) ADD_FAILURE() << op.name << " without a fault: " << p;
  if (!base.problems.empty()) return;
  int writes = 0, failed = 0;
  for (const FsCallRecord& step : base.steps) {
    if (step.kind != FsCall::kWrite) continue;
    ++writes;
    std::vector<std::string> problems = RunCase(op, base, step, ENOSPC, true);
    if (problems.empty()) continue;
    ++failed;
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    ADD_FAILURE() << op.name << ", " << Describe(step) << " written half, then ENOSPC:" << all;
  }
  EXPECT_GT(writes, 0) << op.name << " changes files but makes no write";
  std::printf("[matrix] %s short write: %d steps, %d passed, %d failed\n", op.name, writes,
              writes - failed, failed);
}

// The operations that write: those with bytes or files they may change.
std::vector<int> WritingOperations() {
  std::vector<int> v;
  for (std::size_t i = 0; i < Operations().size(); ++i)
    if (!Operations()[i].addressed.empty() || !Operations()[i].wholeFiles.empty())
      v.push_back(static_cast<int>(i));
  return v;
}

INSTANTIATE_TEST_SUITE_P(Operations, ShortWrites, ::testing::ValuesIn(WritingOperations()),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(Operations()[static_cast<std::size_t>(p.param)].name);
                         });

// Printing reaches no file: its faults are the printer's own codes.
class PrinterFaults : public ::testing::TestWithParam<int> {};

TEST_P(PrinterFaults, EndOnTheErrorScreenAndTheMenuKeepsWorking) {
  TestProgram fx;
  ArrangeCommon(fx);
  fx.printer.failWith = GetParam();
  fx.console.keepSnapshots = true;
  // Print, a key for the error screen, then the edit screen again to show nothing was lost.
  fx.console.Type({"2", "RET", "P", " ", "2", "RET", "ESC", "ESC"});
  std::string before = StateText(fx.state);
  ASSERT_TRUE(fx.RunMenu());
  std::string codeRow = "Fehler-Nr.:" + FormatNumber(GetParam());
  bool shown = false;
  for (std::size_t i = 0; i + 1 < fx.console.snapshots.size(); ++i) {
    const TextScreen& s = fx.console.snapshots[i];
    if (s.Text(1).find("Fehler") == std::string::npos) continue;
    shown = true;
    EXPECT_EQ(s.Text(16, 20, 19 + static_cast<int>(codeRow.size())), codeRow);
    EXPECT_NE(fx.console.snapshots[i + 1].Text(1).find("Main Menue"), std::string::npos);
  }
  EXPECT_TRUE(shown) << "no error screen for printer code " << GetParam();
  EXPECT_EQ(StateText(fx.state), before);
  EXPECT_EQ(fx.faults.OpenDescriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, PrinterFaults,
                         ::testing::Values(code::kDeviceTimeout, code::kDeviceFault,
                                           code::kOutOfPaper, code::kDeviceIo,
                                           code::kDeviceUnavailable));

}  // namespace
}  // namespace velmorant::testing
