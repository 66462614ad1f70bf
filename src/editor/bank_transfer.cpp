#include "editor/bank_transfer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/transfer.h"
#include "platform/failure.h"
#include "platform/files/drives.h"
#include "platform/files/file.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/done_message.h"
#include "store/memory_file.h"
#include "store/open_file.h"
#include "store/program.h"
#include "store/record_file.h"

namespace velmorant {

namespace {

constexpr std::string_view kBankFileHelp[] = {
    "BANK: the name of the bank file (.BNK), as listed above.",
    "Save Sound on the whole bank writes the bank's name and its eight sounds",
    "into it; Load Sound writes them over the bank at the cursor. The name is",
    "cut to 8 characters and gets .BNK unless it ends in .BNK.",
};

// Only a place that is the whole-bank mark of a bank of a memo entry is ever turned into a
// table index or a file position here.
bool IsBankOfMemo(const Position& at) {
  return at.HasMemoEntry() && at.HasBank() && at.IsWholeBank();
}

Memo& MemoOf(Program& p, const Position& at) {
  return p.state.memoTable.At(at.memo);
}

// The eight records of a bank lie one after the other: one read gives them all.
std::array<SoundRecord, kSoundsPerBank> ReadRecords(File& file, const Position& at) {
  std::vector<std::uint8_t> bytes(kBankRecordsLength);
  file.ReadAt(RecordPosition(at.user, at.bank, 1), bytes);
  std::array<SoundRecord, kSoundsPerBank> records{};
  for (std::size_t s = 0; s < records.size(); ++s)
    std::copy_n(bytes.begin() + static_cast<long>(s * kRecordLength), kRecordLength,
                records[s].begin());
  return records;
}

BankRecords ReadBank(File& file, const Position& at) {
  BankRecords bank;
  file.ReadAt(BankNamePosition(at), bank.bankName);
  bank.records = ReadRecords(file, at);
  return bank;
}

// The ranges of a bank in a change: its name (unless it stays) and its eight records, in the
// order of the file.
void AddBankRanges(Change& change, int file, const Position& at, const BankRecords& old,
                   const BankRecords& now, bool withName) {
  if (withName) change.AddRange(file, BankNamePosition(at), old.bankName, now.bankName);
  for (int s = 1; s <= kSoundsPerBank; ++s) {
    const auto i = static_cast<std::size_t>(s - 1);
    change.AddRange(file, RecordPosition(at.user, at.bank, s), old.records[i], now.records[i]);
  }
}

std::string NameOf(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.begin() + kNameLength);
}

// The memo's tables take what a bank now holds: the bank name as it stands, the sound names
// as loading reads them.
void ShowBank(Memo& memo, const Position& at, const BankRecords& bank) {
  memo.BankName(at) = NameOf(bank.bankName);
  for (int s = 1; s <= kSoundsPerBank; ++s)
    memo.SoundName({at.memo, at.user, at.bank, s}) = SoundNameAsLoaded(
        std::span<const std::uint8_t>(bank.records[static_cast<std::size_t>(s - 1)])
            .first<kNameLength>());
}

// Writes a bank over the bank at the cursor as one change: the name too when `withName`.
// `written` runs once the change is committed, before the tone.
void WriteBankAtCursor(Program& p, JournalFunction function, const BankRecords& bank, bool withName,
                       const std::function<void()>& written) {
  const EditorState& e = p.state.editor;
  const std::string& fileName = MemoOf(p, e).fileName;
  const std::string path = p.drives.Resolve(fileName);
  File file = File::OpenOrCreate(p.files, path);
  ShowProgress(p, "Datas beeing copied to file...");
  const BankRecords old = ReadBank(file, e);
  Change change(p, function);
  AddBankRanges(change, change.AddFile(file, fileName, path), e, old, bank, withName);
  change.Write(ChangeTone::kFinished, [&] {
    file.Close();
    MessageLine(p, "");
    written();
  });
}

const RecordFileKind kSaveBankFile = {"*** Save bank ***", "*.bnk", kBankFileHelp, ".BNK"};
const RecordFileKind kLoadBankFile = {"*** load bank ***", "*.bnk", kBankFileHelp, ".BNK"};

// The cursor's bank for the bank-file functions; anything but the whole-bank mark of a bank
// raises 5 before a file is opened, a memo outside the tables 9.
Memo& BankFileMemo(Program& p) {
  const EditorState& e = p.state.editor;
  Memo& memo = p.state.memoTable.At(e.memo);
  if (!e.HasBank() || !e.IsWholeBank()) throw Failure(code::kIllegalCall);
  return memo;
}

// Opens the bank file to be saved, and says whether this open created it: a new name is
// created exclusively, and a name that is there (a file, or a link to one, made when it is
// missing) is written over in place, as a single-sound file is.
File OpenForSaving(Program& p, const std::string& path, bool& created) {
  created = false;
  if (std::optional<File> made = File::CreateNew(p.files, path)) {
    created = true;
    return std::move(*made);
  }
  return File::OpenOrCreate(p.files, path);
}

}  // namespace

std::string BankFileName(const std::string& entry) {
  return FileNameWithExtension(entry, ".BNK");
}

void CopyBank(Program& p) {
  const EditorState& e = p.state.editor;
  if (!IsBankOfMemo(e)) return;
  CopyBuffer& b = p.state.copyBuffer;
  // As with a sound, the buffer holds no data until the bank has been read.
  b.TakeOrigin(e, MemoOf(p, e).BankName(e), MemoOf(p, e).fileName);
  File file = OpenForBytes(p, b.originFile);
  ShowProgress(p, "Datas beeing copied to buffer...");
  b.HoldBank(ReadBank(file, e));
  file.Close();
  MessageLine(p, "");
  PlayTone(p, tone::kFinished);
  AddNotice(p.state,
            "Copied bank " + ShownName(b.name) + " from " + BankPlaceText(b.originFile, e));
}

void RefreshBufferBank(Program& p) {
  CopyBuffer& b = p.state.copyBuffer;
  if (!b.HasOrigin() || !IsBankOfMemo(b.origin)) return;
  Memo& memo = MemoOf(p, b.origin);
  if (memo.fileName.empty()) return;
  b.name = memo.BankName(b.origin);
  b.originFile = memo.fileName;
  b.DropData();
  File file = OpenForBytes(p, b.originFile);
  b.HoldBank(ReadBank(file, b.origin));
  file.Close();
}

void InsertBank(Program& p) {
  const EditorState& e = p.state.editor;
  const CopyBuffer& b = p.state.copyBuffer;
  if (b.Bank() == nullptr || !IsBankOfMemo(e)) return;
  const BankRecords bank = *b.Bank();
  WriteBankAtCursor(p, JournalFunction::kInsertSound, bank, true, [&] {
    Memo& memo = MemoOf(p, e);
    ShowBank(memo, e, bank);
    AddNotice(p.state, "Inserted bank " + ShownName(NameOf(bank.bankName)) + " into " +
                           BankPlaceText(memo.fileName, e));
  });
}

void ClearBank(Program& p) {
  const EditorState& e = p.state.editor;
  if (!IsBankOfMemo(e)) return;
  BankRecords cleared;
  cleared.records.fill(p.state.clearTemplate.bytes);
  WriteBankAtCursor(p, JournalFunction::kClearSound, cleared, false, [&] {
    Memo& memo = MemoOf(p, e);
    for (int s = 1; s <= kSoundsPerBank; ++s)
      memo.SoundName({e.memo, e.user, e.bank, s}) = kClearedName;
    AddNotice(p.state, "Cleared bank " + BankPlaceText(memo.fileName, e));
  });
}

void SwapBank(Program& p) {
  const EditorState& e = p.state.editor;
  CopyBuffer& b = p.state.copyBuffer;
  if (!b.HasOrigin() || !IsBankOfMemo(e) || !IsBankOfMemo(b.origin)) return;

  // As the sound swap: the exchange is with the file the buffer was taken from, and the origin
  // memo's tables take the cursor's bank only while they show that file.
  const bool originShown = MemoOf(p, b.origin).fileName == b.originFile;
  const std::string cursorFile = MemoOf(p, e).fileName;
  SwapFiles files(p, cursorFile, b.originFile);
  ShowProgress(p, "Datas beeing swaped ...");
  const BankRecords atCursor = ReadBank(files.Cursor(), e);
  const BankRecords atOrigin = ReadBank(files.Origin(), b.origin);
  Change change(p, JournalFunction::kSwapSound);
  const SwapFiles::Indices index = files.AddTo(change);
  AddBankRanges(change, index.cursor, e, atCursor, atOrigin, true);
  AddBankRanges(change, index.origin, b.origin, atOrigin, atCursor, true);
  const std::string done = "Swapped bank " + ShownName(NameOf(atOrigin.bankName)) + " into " +
                           BankPlaceText(cursorFile, e) + " and bank " +
                           ShownName(NameOf(atCursor.bankName)) + " into " +
                           BankPlaceText(b.originFile, b.origin);
  // A failed write gives both banks their old bytes back.
  change.Write(ChangeTone::kFinished, [&] {
    files.Close();
    // The origin's tables first: when both places are one bank, the cursor's win.
    if (originShown) ShowBank(MemoOf(p, b.origin), b.origin, atCursor);
    ShowBank(MemoOf(p, e), e, atOrigin);
    // The buffer holds what now stands at its origin: the cursor's former bank.
    b.name = NameOf(atCursor.bankName);
    b.HoldBank(atCursor);
    MessageLine(p, "");
    AddNotice(p.state, done);
  });
}

void CompareBank(Program& p) {
  const EditorState& e = p.state.editor;
  const CopyBuffer& b = p.state.copyBuffer;
  if (b.Bank() == nullptr || !IsBankOfMemo(e)) return;

  File file = OpenForBytes(p, MemoOf(p, e).fileName);
  ShowProgress(p, "Datas beeing compared...");
  const std::array<SoundRecord, kSoundsPerBank> now = ReadRecords(file, e);
  file.Close();

  // Only the sound data is compared; the names (the bank's and the sounds') are not.
  int differences = 0;
  int sounds = 0;
  for (std::size_t s = 0; s < now.size(); ++s) {
    const SoundRecord& held = b.Bank()->records[s];
    int inSound = 0;
    for (std::size_t i = kSoundDataOffset; i < kRecordLength; ++i)
      if (now[s][i] != held[i]) ++inSound;
    differences += inSound;
    if (inSound > 0) ++sounds;
  }
  MessageLine(p, differences == 0
                     ? std::string("Banks are the same !")
                     : std::to_string(differences) +
                           (differences == 1 ? " difference in " : " differences in ") +
                           std::to_string(sounds) + (sounds == 1 ? " sound" : " sounds"));
  PlayTone(p, tone::kFinished);
  Pause(p, 2);
}

void SaveBank(Program& p) {
  std::string name;
  if (!ChooseRecordFile(p, kSaveBankFile, name)) return;
  const EditorState& e = p.state.editor;
  Memo& memo = BankFileMemo(p);

  File memoryFile = OpenForBytes(p, memo.fileName);
  const BankRecords bank = ReadBank(memoryFile, e);
  std::vector<std::uint8_t> bytes(bank.bankName.begin(), bank.bankName.end());
  for (const SoundRecord& record : bank.records)
    bytes.insert(bytes.end(), record.begin(), record.end());

  const std::string path = p.drives.Resolve(name);
  bool created = false;
  File bankFile = OpenForSaving(p, path, created);
  try {
    bankFile.WriteAt(1, bytes);
    bankFile.Sync();
    bankFile.Close();
  } catch (const Failure&) {
    // A bank file this save began is not left behind half written.
    if (created) p.files.Unlink(path);
    throw;
  }
  memoryFile.Close();
  PlayTone(p, tone::kFinished);
  AddNotice(p.state, "Saved bank " + ShownName(NameOf(bank.bankName)) + " from " +
                         BankPlaceText(memo.fileName, e) + " to " + name);
}

void LoadBank(Program& p) {
  std::string name;
  if (!ChooseRecordFile(p, kLoadBankFile, name)) return;
  const EditorState& e = p.state.editor;
  Memo& memo = BankFileMemo(p);

  // Read only, as a single-sound file: a missing one is refused before anything is created.
  File bankFile = OpenExistingFile(p, name, false);
  const std::string path = p.drives.Resolve(memo.fileName);
  File memoryFile = File::OpenOrCreate(p.files, path);
  // A shorter file reads as if padded with zeros; bytes beyond the bank are not read.
  std::vector<std::uint8_t> bytes(kBankFileLength);
  bankFile.ReadAt(1, bytes);
  BankRecords loaded;
  std::copy_n(bytes.begin(), kNameLength, loaded.bankName.begin());
  for (std::size_t s = 0; s < loaded.records.size(); ++s)
    std::copy_n(bytes.begin() + static_cast<long>(kNameLength + s * kRecordLength), kRecordLength,
                loaded.records[s].begin());
  const BankRecords old = ReadBank(memoryFile, e);
  Change change(p, JournalFunction::kLoadSound);
  AddBankRanges(change, change.AddFile(memoryFile, memo.fileName, path), e, old, loaded, true);
  change.Write(ChangeTone::kFinished, [&] {
    ShowBank(memo, e, loaded);
    memoryFile.Close();
    bankFile.Close();
    MessageLine(p, "");
    AddNotice(p.state, "Loaded bank " + ShownName(NameOf(loaded.bankName)) + " from " + name +
                           " into " + BankPlaceText(memo.fileName, e));
  });
}

}  // namespace velmorant
