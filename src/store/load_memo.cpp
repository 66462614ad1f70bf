#include "store/load_memo.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/failure.h"
#include "platform/files/drives.h"
#include "platform/files/file.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/list_files.h"
#include "store/memory_file.h"
#include "store/memory_layout.h"
#include "store/open_file.h"
#include "store/program.h"

namespace velmorant {

namespace {

// The part of a quarter that holds names: its eight bank names and its 64 records. It is read
// in one call, so a whole memo takes four reads.
constexpr long long kNameAreaOffset = kBankNamesOffset;
constexpr std::size_t kNameAreaLength = kRecordsEnd - kNameAreaOffset;

bool IsAnswer(const std::string& line, char capital) {
  return line.size() == 1 && (line[0] == capital || line[0] == capital - 'A' + 'a');
}

}  // namespace

void ReadMemoNames(Program& p) {
  const int memo = p.state.editor.memo;
  if (!IsLoadableMemo(memo)) throw Failure(code::kBadIndex);
  Memo& target = p.state.memoTable.memos[static_cast<std::size_t>(memo)];

  TextScreen& s = p.Screen();
  s.SetColour(colour::kPlain);
  s.Clear();
  s.PrintLine("Reading datas...");
  p.console.Present();

  // Only read: a write-protected file loads too, and a missing one is an empty memo (its
  // bank names zero bytes, its sound names blanks) until a change writes it.
  File file = OpenForBytes(p, target.fileName);
  if (!file.Exists()) AddNotice(p.state, "Missing: " + target.fileName);
  std::vector<std::uint8_t> area(kNameAreaLength);
  for (int user = 1; user <= kUsers; ++user) {
    for (int half = 0; half <= 1; ++half) {
      const int firstBank = half * kBanksPerQuarter + 1;
      const long long areaStart = QuarterOffset(QuarterOf(user, firstBank)) + kNameAreaOffset;
      file.ReadAt(areaStart + 1, area);
      const auto nameAt = [&](long long offset) { return area.begin() + (offset - areaStart); };
      for (int bank = firstBank; bank < firstBank + kBanksPerQuarter; ++bank) {
        auto bankName = nameAt(BankNameOffset(user, bank));
        target.bankNames[static_cast<std::size_t>(BankIndex(user, bank))].assign(
            bankName, bankName + kNameLength);
        for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
          target.soundNames[static_cast<std::size_t>(SoundIndex(user, bank, sound))] =
              SoundNameAsLoaded({&*nameAt(RecordOffset(user, bank, sound)), kNameLength});
        }
      }
    }
  }
  file.Close();
}

constexpr std::string_view kMemoNumberHelp[] = {
    "LOAD MEMO: the number of the memo that takes a memory file.",
    "1 to 10: a memo already used, or the next free one (Used Memos + 1).",
    "A used memo asks before its names are replaced.",
};
constexpr std::string_view kOverwriteHelp[] = {
    "LOAD MEMO: this memo holds a memory file already.",
    "y loads another file into it; anything else asks for the memo number again.",
};
constexpr std::string_view kMemoFileHelp[] = {
    "LOAD MEMO: the name of the memory file to load, as listed above.",
    ".tm is added unless the name ends in .tm.",
};

void LoadMemo(Program& p) {
  TextScreen& s = p.Screen();
  MemoTable& memos = p.state.memoTable;
  int number = 0;
  while (true) {
    s.SetColour(colour::kPlain);
    s.Clear();
    s.PrintLine("*** Load Memo ***");
    s.PrintLine("");
    s.PrintLine("Used Memos :" + FormatNumber(memos.memoCount));
    s.PrintLine("");
    // One key already waiting (a key pressed too early) is taken and thrown away; keys after
    // it are the user's answer.
    (void)p.console.PollKey();
    const double entry = PromptNumber(p, "Load into Memo No. (1-10, 0=End) :", kMemoNumberHelp);
    if (entry == 0) return;
    if (entry != std::floor(entry) || entry < 1 || entry > kMaxMemos ||
        entry > memos.memoCount + 1) {
      p.console.Beep();
      continue;
    }
    number = static_cast<int>(entry);
    if (number <= memos.memoCount) {
      PlayTone(p, tone::kNotice);
      if (!IsAnswer(PromptLine(p, "Bank even used. Overwrite (y/n) ? ", kOverwriteHelp), 'Y'))
        continue;
    }
    break;
  }

  s.PrintLine("New sounds load into Memo no. " + FormatNumber(number) + " :");
  ListFiles(p, "*.tm");
  std::string name;
  while (true) {
    name = PromptLine(p, "Files  (D=Disk/E=End): ", kMemoFileHelp);
    if (IsAnswer(name, 'E')) return;
    if (IsAnswer(name, 'D')) {
      ListFiles(p, "a:*.tm");
      continue;
    }
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".tm") != 0) name += ".tm";
    // A name that names no file in an existing folder (a typing slip, say) makes a new
    // memory file only when the user says so.
    std::string path;
    try {
      path = p.drives.Resolve(name);
    } catch (const Failure&) {
      break;  // a drive that is not there fails when the name is read, once it is stored
    }
    FileStatus status;
    if (p.files.PathStatus(path, status) != -ENOENT ||
        p.files.IsDirectory(ParentDirectory(path)) != 0)
      break;
    if (!IsAnswer(PromptLine(p, name + " does not exist. Create it (y/n) ? "), 'Y')) continue;
    File::OpenForChange(p.files, path).Close();
    break;
  }

  LoadFileIntoMemo(p, number, name);
}

void LoadFileIntoMemo(Program& p, int memo, const std::string& fileName) {
  MemoTable& memos = p.state.memoTable;
  memos.memos[static_cast<std::size_t>(memo)].fileName = fileName;
  p.state.editor.memo = memo;
  if (memo == memos.memoCount + 1) memos.memoCount = memo;
  ReadMemoNames(p);
}

}  // namespace velmorant
