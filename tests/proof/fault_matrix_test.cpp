// Every file-touching operation of the program, run with a fault at each of its file calls in
// turn and each of the errors a disk gives: the error screen shows the code of that failure,
// every descriptor is closed, the program is back at the main menu and does the same operation
// again without a fault, and no byte outside the bytes the operation addresses has changed; a
// write or a flush of a memory file that fails leaves, by the error screen, every range the
// change addresses in its old bytes (rolled back, never half written).
// A fault in a call on the change journal is no failure of the operation: it goes ahead as
// without the fault, and the message line says that undo is not available.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "shell/screen.h"
#include "store/memory_file.h"
#include "support/known_offsets.h"
#include "support/proof_program.h"

namespace velmorant::testing {
namespace {

// Bytes of a file that an operation may change, 1-based.
struct Range {
  std::string file;
  long long position = 1;
  long long length = 0;
};

enum class Repeat {
  kSame,  // doing it again gives the result of a run without faults
  kSwap,  // doing it again exchanges the two records back
  kNone,  // start-up: nothing to repeat
};

struct Operation {
  const char* name;
  std::vector<std::string> keys;  // from the main menu back to the main menu
  std::vector<Range> addressed;
  std::vector<std::string> wholeFiles;  // either the old or the new file whole (setup files)
  Repeat repeat = Repeat::kSame;
  std::function<void(ProgramState&)> arrange;  // changes to the common start state
  bool startUp = false;
};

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

// The program's tables as text, to compare two runs.
std::string StateText(const ProgramState& st) {
  std::ostringstream o;
  o << st.memoTable.memoCount << '|';
  for (const Memo& m : st.memoTable.memos) {
    o << m.fileName << '|';
    for (const auto& n : m.bankNames) o << n << '|';
    for (const auto& n : m.soundNames) o << n << '|';
  }
  const EditorState& e = st.editor;
  o << e.memo << e.user << e.bank << e.sound << e.searchHit << e.searchText << '|';
  for (const Bookmark& b : st.bookmarks.slots) o << b.memo << b.user << b.bank << b.sound << ',';
  const CopyBuffer& c = st.copyBuffer;
  o << c.name << '|' << (c.Sound() ? std::string(c.Sound()->begin(), c.Sound()->end()) : "none")
    << '|' << (c.Bank() ? std::string(c.Bank()->bankName.begin(), c.Bank()->bankName.end()) : "")
    << '|' << c.originFile << '|' << c.origin.memo << c.origin.user << c.origin.bank
    << c.origin.sound << c.locked;
  if (c.Bank())
    for (const SoundRecord& r : c.Bank()->records) o << '|' << std::string(r.begin(), r.end());
  return o.str();
}

bool IsFaultable(FsCall kind) {
  return kind == FsCall::kOpen || kind == FsCall::kRead || kind == FsCall::kWrite ||
         kind == FsCall::kSync || kind == FsCall::kClose || kind == FsCall::kRename ||
         kind == FsCall::kList;
}

// What the error screen must show for a call of this kind failing with this errno.
int ExpectedCode(const FsCallRecord& step, int errorNumber) {
  if (step.kind == FsCall::kOpen && errorNumber == ENOENT)
    return (step.flags & O_CREAT) ? code::kPathNotFound : code::kFileNotFound;
  // A listing of a directory that is not there.
  if (step.kind == FsCall::kList && errorNumber == ENOENT) return code::kPathNotFound;
  return FailureCodeForErrno(errorNumber);
}

struct Baseline {
  std::vector<FsCallRecord> steps;
  FileSet before;
  FileSet after;
  std::string state;
  std::vector<std::string> problems;
  std::string journalFile;  // of the run without the fault, to tell its calls apart
};

void Prepare(TestProgram& fx, const Operation& op) {
  ArrangeCommon(fx);
  if (op.arrange) op.arrange(fx.state);
}

std::vector<Key> Script(const Operation& op) {
  std::vector<std::string> names = op.keys;
  names.push_back("ESC");
  return KeysOf(names);
}

bool Run(TestProgram& fx, const Operation& op) {
  return op.startUp ? fx.RunWhole() : fx.RunMenu();
}

Baseline RunWithoutFault(const Operation& op) {
  Baseline b;
  TestProgram fx;
  Prepare(fx, op);
  b.before = SnapshotFiles(fx.Dir());
  fx.console.keepSnapshots = true;
  for (Key k : Script(op)) fx.console.PushKey(k);
  fx.faults.Reset();
  if (!Run(fx, op)) b.problems.push_back("the key script ran out before the program ended");
  for (const TextScreen& s : fx.console.snapshots)
    if (s.Text(1).find("Fehler") != std::string::npos)
      b.problems.push_back("error screen without a fault: " + s.Text(16) + s.Text(20));
  for (const FsCallRecord& r : fx.faults.Trace())
    if (IsFaultable(r.kind)) b.steps.push_back(r);
  b.after = SnapshotFiles(fx.Dir());
  b.state = StateText(fx.state);
  b.journalFile = fx.JournalFile().string();
  return b;
}

std::string Describe(const FsCallRecord& step) {
  return std::string(FsCallName(step.kind)) + " #" + std::to_string(step.nth) +
         (step.path.empty() ? "" : " (" + step.path + ")");
}

// Compares two snapshots outside the addressed ranges and the whole files.
void CheckFiles(const Operation& op, const FileSet& before, const FileSet& now,
                const FileSet& expectedNew, const char* when, std::vector<std::string>& problems) {
  for (const auto& [name, bytes] : now) {
    bool whole = std::find(op.wholeFiles.begin(), op.wholeFiles.end(), name) != op.wholeFiles.end();
    auto old = before.find(name);
    if (whole) {
      auto fresh = expectedNew.find(name);
      bool isOld = old != before.end() && old->second == bytes;
      bool isNew = fresh != expectedNew.end() && fresh->second == bytes;
      if (!isOld && !isNew)
        problems.push_back(std::string(when) + ": " + name +
                           " is neither the old nor the new file");
      continue;
    }
    if (old == before.end()) {
      problems.push_back(std::string(when) + ": unexpected new file " + name);
      continue;
    }
    const Bytes& was = old->second;
    if (was == bytes) continue;
    std::size_t common = std::min(was.size(), bytes.size());
    for (std::size_t i = 0; i < std::max(was.size(), bytes.size()); ++i) {
      bool same = i < common && was[i] == bytes[i];
      if (same) continue;
      long long pos = static_cast<long long>(i) + 1;
      bool addressed = false;
      for (const Range& r : op.addressed)
        if (r.file == name && pos >= r.position && pos < r.position + r.length) addressed = true;
      if (!addressed) {
        problems.push_back(std::string(when) + ": " + name + " changed at offset " +
                           std::to_string(i) + " (sizes " + std::to_string(was.size()) + " -> " +
                           std::to_string(bytes.size()) + ")");
        break;
      }
    }
  }
  for (const auto& [name, bytes] : before)
    if (!now.count(name)) problems.push_back(std::string(when) + ": " + name + " was removed");
}

Bytes Slice(const FileSet& files, const Range& r) {
  auto it = files.find(r.file);
  Bytes out(static_cast<std::size_t>(r.length), 0);
  if (it == files.end()) return out;
  for (long long i = 0; i < r.length; ++i) {
    std::size_t at = static_cast<std::size_t>(r.position - 1 + i);
    if (at < it->second.size()) out[static_cast<std::size_t>(i)] = it->second[at];
  }
  return out;
}

// A swap leaves both records as they were or both exchanged, never one sound twice.
void CheckSwap(const Operation& op, const FileSet& before, const FileSet& now, const char* when,
               std::vector<std::string>& problems) {
  const Range& x = op.addressed[0];
  const Range& y = op.addressed[1];
  Bytes x0 = Slice(before, x), y0 = Slice(before, y), x1 = Slice(now, x), y1 = Slice(now, y);
  bool old = x1 == x0 && y1 == y0;
  bool swapped = x1 == y0 && y1 == x0;
  if (!old && !swapped)
    problems.push_back(std::string(when) + ": the two records are neither old nor exchanged");
}

// Whether a call works on a descriptor of a directory (opened to flush the directory).
bool OnDirectory(const std::vector<FsCallRecord>& steps, const FsCallRecord& step) {
  if (step.kind == FsCall::kOpen) return (step.flags & O_DIRECTORY) != 0;
  int fd = -1;
  for (const FsCallRecord& r : steps) {
    if (&r == &step) break;
    if (r.kind == FsCall::kOpen && r.fd == step.fd) fd = (r.flags & O_DIRECTORY) ? r.fd : -1;
  }
  return fd >= 0;
}

// Whether a call works on the journal: its open names the journal file, or its descriptor came
// from such an open.
bool OnJournal(const std::vector<FsCallRecord>& steps, const FsCallRecord& step,
               const std::string& journalFile) {
  const std::string folder = journalFile.substr(0, journalFile.rfind('/'));
  if (step.kind == FsCall::kOpen || step.kind == FsCall::kRename)
    return step.path.rfind(folder + "/", 0) == 0;
  // A folder's flush, after the journal or a folder for it was made.
  if (step.kind == FsCall::kSync && step.fd < 0) return journalFile.rfind(step.path + "/", 0) == 0;
  bool journal = false;
  for (const FsCallRecord& r : steps) {
    if (&r == &step) break;
    if (r.kind == FsCall::kOpen && r.fd == step.fd) journal = r.path == journalFile;
  }
  return journal;
}

// Whether a write or a flush works on a memory file: its descriptor came from an open of a
// ".tm" file.
bool OnMemoryFile(const std::vector<FsCallRecord>& steps, const FsCallRecord& step) {
  if (step.kind != FsCall::kWrite && step.kind != FsCall::kSync) return false;
  bool memory = false;
  for (const FsCallRecord& r : steps) {
    if (&r == &step) break;
    if (r.kind == FsCall::kOpen && r.fd == step.fd)
      memory = r.path.size() > 3 && r.path.compare(r.path.size() - 3, 3, ".tm") == 0;
  }
  return memory;
}

// A change whose write or flush failed is rolled back before the error screen shows: every
// range it addresses in a memory file holds its old bytes again.
void CheckRolledBack(const Operation& op, const FileSet& before, const FileSet& atError,
                     std::vector<std::string>& problems) {
  for (const Range& r : op.addressed) {
    if (r.file.size() < 3 || r.file.compare(r.file.size() - 3, 3, ".tm") != 0) continue;
    if (Slice(atError, r) != Slice(before, r))
      problems.push_back("at the error screen: " + r.file + " at " + std::to_string(r.position) +
                         " is not rolled back to its old bytes");
  }
}

// The descriptors this process has open, but the one the file layer holds for the journal's
// folder lock for the whole run.
int OpenInProcess(TestProgram& fx) {
  return ProcessDescriptors() - fx.files.HeldLocks();
}

// A fault on the journal: the operation runs to its end as without the fault.
std::vector<std::string> RunJournalCase(const Operation& op, const Baseline& base,
                                        const FsCallRecord& step, int errorNumber,
                                        bool shortWrite) {
  std::vector<std::string> problems;
  TestProgram fx;
  Prepare(fx, op);
  int descriptorsBefore = OpenInProcess(fx);
  fx.console.keepSnapshots = true;
  for (Key k : Script(op)) fx.console.PushKey(k);
  fx.faults.Reset();
  if (shortWrite)
    fx.faults.ShortWriteNth(step.nth, errorNumber);
  else
    fx.faults.FailNth(step.kind, step.nth, errorNumber);
  if (!Run(fx, op)) problems.push_back("the key script ran out before the program ended");
  if (!fx.faults.FaultFired()) problems.push_back("the fault was never reached");
  bool told = false;
  for (const TextScreen& s : fx.console.snapshots) {
    if (s.Text(1).find("Fehler") != std::string::npos)
      problems.push_back("error screen for a fault on the journal: " + s.Text(16));
    told = told || s.Text(23).rfind("Undo not available: ", 0) == 0;
  }
  // A fault while reading the journal at start-up is silent: nothing has been lost yet. An
  // open that failed so in the run without the fault (the journal's folder not made yet) is
  // tried again after making it.
  const bool asWithout = step.kind == FsCall::kOpen && step.fd == -errorNumber;
  if (!told && !op.startUp && !asWithout)
    problems.push_back("no \"Undo not available\" on the message line");
  if (SnapshotFiles(fx.Dir()) != base.after)
    problems.push_back("the files differ from a run without the fault");
  if (StateText(fx.state) != base.state)
    problems.push_back("the tables differ from a run without the fault");
  if (fx.faults.OpenDescriptors() != 0)
    problems.push_back(std::to_string(fx.faults.OpenDescriptors()) + " descriptors left open");
  if (OpenInProcess(fx) != descriptorsBefore)
    problems.push_back("process descriptors " + std::to_string(descriptorsBefore) + " -> " +
                       std::to_string(OpenInProcess(fx)));
  return problems;
}

// An open fault that is no failure of the operation: a memory file or clear.snd that is only
// read reads as empty when it is not there, and a file that goes between the check of its name
// and its open for writing has its name checked again.
enum class Absorbed { kNo, kReadsAsMissing, kCheckedAgain };

Absorbed AbsorbedFault(const Operation& op, const FsCallRecord& step, int errorNumber) {
  if (step.kind != FsCall::kOpen || errorNumber != ENOENT || (step.flags & O_DIRECTORY))
    return Absorbed::kNo;
  const bool readOnly = (step.flags & O_ACCMODE) == O_RDONLY;
  const bool memoryFile = step.path.size() >= 3 && step.path.ends_with(".tm");
  // F3 compares sounds of files that must be there (53 otherwise).
  const bool mustExist = std::string_view(op.name) == "FindSameSound";
  if (readOnly && !mustExist && (memoryFile || step.path == "clear.snd"))
    return Absorbed::kReadsAsMissing;
  if (!readOnly && (step.flags & O_NOFOLLOW) && !(step.flags & O_CREAT))
    return Absorbed::kCheckedAgain;
  return Absorbed::kNo;
}

// Such a fault shows no error screen and creates no file; a name checked again gives the result
// of a run without the fault.
std::vector<std::string> RunAbsorbedCase(const Operation& op, const Baseline& base,
                                         const FsCallRecord& step, int errorNumber,
                                         Absorbed absorbed) {
  std::vector<std::string> problems;
  TestProgram fx;
  Prepare(fx, op);
  const int descriptorsBefore = OpenInProcess(fx);
  fx.console.keepSnapshots = true;
  for (Key k : Script(op)) fx.console.PushKey(k);
  fx.faults.Reset();
  fx.faults.FailNth(step.kind, step.nth, errorNumber);
  if (!Run(fx, op)) problems.push_back("the key script ran out before the program ended");
  if (!fx.faults.FaultFired()) problems.push_back("the fault was never reached");
  for (const TextScreen& s : fx.console.snapshots)
    if (s.Text(1).find("Fehler") != std::string::npos)
      problems.push_back("error screen for a fault that is no failure: " + s.Text(16));
  const FileSet final = SnapshotFiles(fx.Dir());
  if (absorbed == Absorbed::kCheckedAgain) {
    if (final != base.after) problems.push_back("the files differ from a run without the fault");
    if (StateText(fx.state) != base.state)
      problems.push_back("the tables differ from a run without the fault");
  } else {
    for (const auto& [name, bytes] : final)
      if (!base.before.count(name) && !base.after.count(name))
        problems.push_back("a file was created for a file read as missing: " + name);
  }
  if (fx.faults.OpenDescriptors() != 0)
    problems.push_back(std::to_string(fx.faults.OpenDescriptors()) + " descriptors left open");
  if (OpenInProcess(fx) != descriptorsBefore)
    problems.push_back("process descriptors " + std::to_string(descriptorsBefore) + " -> " +
                       std::to_string(OpenInProcess(fx)));
  return problems;
}

std::vector<std::string> RunCase(const Operation& op, const Baseline& base,
                                 const FsCallRecord& step, int errorNumber,
                                 bool shortWrite = false) {
  if (OnJournal(base.steps, step, base.journalFile))
    return RunJournalCase(op, base, step, errorNumber, shortWrite);
  if (const Absorbed absorbed = AbsorbedFault(op, step, errorNumber); absorbed != Absorbed::kNo)
    return RunAbsorbedCase(op, base, step, errorNumber, absorbed);
  std::vector<std::string> problems;
  TestProgram fx;
  Prepare(fx, op);
  int descriptorsBefore = OpenInProcess(fx);
  std::vector<Key> script = Script(op);
  for (Key k : script) fx.console.PushKey(k);

  // When the fault strikes, the rest of the script is dropped: a key for the error screen,
  // then the same operation again and the way out.
  bool faulted = false;
  int keysAfterFault = 0;
  FileSet atError;
  std::vector<TextScreen> screensAfterFault;
  fx.faults.onFault = [&] {
    faulted = true;
    fx.console.ClearKeys();
    fx.console.PushKey(Key::Char(' '));
    for (Key k : op.repeat == Repeat::kNone ? KeysOf({"ESC"}) : script) fx.console.PushKey(k);
  };
  fx.console.beforeKey = [&] {
    if (!faulted) return;
    if (keysAfterFault == 0) atError = SnapshotFiles(fx.Dir());
    if (keysAfterFault < 2) screensAfterFault.push_back(fx.console.Screen());
    ++keysAfterFault;
  };
  fx.faults.Reset();
  if (shortWrite)
    fx.faults.ShortWriteNth(step.nth, errorNumber);
  else
    fx.faults.FailNth(step.kind, step.nth, errorNumber);
  bool ended = Run(fx, op);

  if (!fx.faults.FaultFired()) {
    problems.push_back("the fault was never reached");
    return problems;
  }
  int expected = ExpectedCode(step, errorNumber);
  bool silent = !screensAfterFault.empty() &&
                screensAfterFault[0].Text(1).find("Main Menue") != std::string::npos;
  if (silent && OnDirectory(base.steps, step)) {
    // Flushing the directory after a rename is the last, best-effort step: when its handle
    // cannot be had, the file is in place all the same. Accepted only if nothing differs from
    // a run without the fault.
    if (SnapshotFiles(fx.Dir()) != base.after || StateText(fx.state) != base.state)
      problems.push_back("a fault on the directory handle was ignored and the result differs");
  } else if (screensAfterFault.empty()) {
    problems.push_back("no key was read after the fault");
  } else {
    const TextScreen& err = screensAfterFault[0];
    if (err.Text(1).find("Fehler") == std::string::npos)
      problems.push_back("no error screen after the fault; row 1: " + err.Text(1));
    std::string codeRow = "Fehler-Nr.:" + FormatNumber(expected);
    if (err.Text(16, 20, 19 + static_cast<int>(codeRow.size())) != codeRow)
      problems.push_back("expected code " + std::to_string(expected) + ", row 16: " + err.Text(16));
    std::string message(FailureMessage(expected));
    if (err.Text(20, 20, 19 + static_cast<int>(message.size())) != message)
      problems.push_back("row 20 does not show the message of " + std::to_string(expected));
    if (err.Text(17, 20, 33) != "in Zeile  : 0 ") problems.push_back("location: " + err.Text(17));
    if (screensAfterFault.size() < 2 ||
        screensAfterFault[1].Text(1).find("Main Menue") == std::string::npos)
      problems.push_back("the main menu did not follow the error screen");
  }
  if (!ended) problems.push_back("the program did not come back to the main menu to end");
  if (fx.faults.OpenDescriptors() != 0)
    problems.push_back(std::to_string(fx.faults.OpenDescriptors()) + " descriptors left open");
  if (OpenInProcess(fx) != descriptorsBefore)
    problems.push_back("process descriptors " + std::to_string(descriptorsBefore) + " -> " +
                       std::to_string(OpenInProcess(fx)));

  CheckFiles(op, base.before, atError, base.after, "after the fault", problems);
  if (OnMemoryFile(base.steps, step)) CheckRolledBack(op, base.before, atError, problems);
  FileSet final = SnapshotFiles(fx.Dir());
  CheckFiles(op, base.before, final, base.after, "after the repeat", problems);
  if (op.repeat == Repeat::kSwap) {
    CheckSwap(op, base.before, atError, "after the fault", problems);
    CheckSwap(op, base.before, final, "after the repeat", problems);
  }
  if (op.repeat == Repeat::kSame) {
    if (final != base.after)
      problems.push_back("the repeated operation left other files than a run without faults");
    if (StateText(fx.state) != base.state)
      problems.push_back("the repeated operation left other tables than a run without faults");
  }
  return problems;
}

const char* ErrnoName(int e) {
  switch (e) {
    case ENOSPC:
      return "ENOSPC";
    case EIO:
      return "EIO";
    case EACCES:
      return "EACCES";
    case EROFS:
      return "EROFS";
    case EMFILE:
      return "EMFILE";
    case ENOENT:
      return "ENOENT";
  }
  return "?";
}

class FaultMatrix : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(FaultMatrix, EveryStepEndsOnTheErrorScreenAndLosesNothing) {
  const Operation& op = Operations()[static_cast<std::size_t>(std::get<0>(GetParam()))];
  int errorNumber = std::get<1>(GetParam());
  Baseline base = RunWithoutFault(op);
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
  Baseline base = RunWithoutFault(op);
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
