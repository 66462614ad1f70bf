#include "editor/find.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/files/file.h"
#include "shell/key_name.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/load_memo.h"
#include "store/memory_file.h"
#include "store/memory_layout.h"
#include "store/name_match.h"
#include "store/open_file.h"
#include "store/program.h"

namespace velmorant {

namespace {

constexpr int kRowWidth = kScreenColumns - 1;  // row 24 up to column 79, as the message area
constexpr std::size_t kBarWidth = 20;
constexpr std::size_t kFileColumnWidth = 14;  // the list screen's file column
constexpr char kBarDone = '\xdb';             // █ 219
constexpr char kBarToDo = '\xb0';             // ░ 176

// The prompt of F7 on row 23 and its field after it, as wide as a name.
constexpr std::string_view kFindPrompt = "Find in all files (name, or = for this sound):";
constexpr int kFindFieldColumn = static_cast<int>(kFindPrompt.size()) + 2;

constexpr std::string_view kMemoHelp[] = {
    "FIND: this sound is in a memory file that is not loaded.",
    "1 to 10: the memo that takes the file (a used one, or the next free one);",
    "ENTER alone takes the free memo offered; a used memo asks first.",
};

// What a name opens as: its device and inode, or none when it names no file that is there.
std::optional<FileIdentity> IdentityOf(Program& p, const std::string& path) {
  FileStatus status;
  if (p.files.PathStatus(path, status) != 0) return std::nullopt;
  return status.identity;
}

std::optional<FileIdentity> MemoIdentity(Program& p, int memo) {
  try {
    return IdentityOf(
        p, p.drives.Resolve(p.state.memoTable.memos[static_cast<std::size_t>(memo)].fileName));
  } catch (const Failure&) {
    return std::nullopt;  // a drive letter with no medium behind it
  }
}

// The first free memo: one up to the memo count without a file, or the next one; 0 when all
// ten hold files.
int FreeMemo(const MemoTable& table) {
  for (int memo = 1; memo <= std::min(table.memoCount, kMaxMemos); ++memo)
    if (!HoldsFile(table, memo)) return memo;
  return table.memoCount < kMaxMemos ? table.memoCount + 1 : 0;
}

bool IsYes(const std::string& line) {
  return line == "y" || line == "Y";
}

// What F7 looks for: a trimmed name piece, or the data of the sound at the cursor.
struct Wanted {
  std::string piece;
  bool byData = false;
  std::array<std::uint8_t, kSoundDataLength> data{};
  std::optional<SoundOrigin> origin;
  std::string what;  // for the list's heading
};

// Reads the sound at the cursor for a search by data; false when the cursor is on no sound of
// a memo that holds a file.
bool TakeCursorSound(Program& p, Wanted& wanted) {
  const EditorState& e = p.state.editor;
  if (!e.IsSoundOfMemo() || !HoldsFile(p.state.memoTable, e.memo)) return false;
  const std::string& fileName = p.state.memoTable.memos[static_cast<std::size_t>(e.memo)].fileName;
  File file = OpenExistingFile(p, fileName, false);
  file.ReadAt(RecordPosition(e) + kSoundDataOffset, wanted.data);
  wanted.origin = SoundOrigin{file.Status().identity, SoundIndex(e)};
  file.Close();
  wanted.byData = true;
  wanted.what = "Same data as " + fileName + " " + SoundPlaceText(e.user, e.bank, e.sound);
  return true;
}

// Asks what to look for; none when the prompt was left or nothing can be looked for.
std::optional<Wanted> AskWanted(Program& p) {
  MessageLine(p, kFindPrompt);
  std::string text(kNameLength, ' ');
  const KeyName key = EditField(p, 23, kFindFieldColumn, text);
  MessageLine(p, "");
  if (key != keyname::kReturn) return std::nullopt;
  Wanted wanted;
  wanted.piece = std::string(TrimmedSearchText(text));
  if (wanted.piece.empty()) return std::nullopt;
  if (wanted.piece == "=") {
    if (!TakeCursorSound(p, wanted)) {
      p.console.Beep();
      return std::nullopt;
    }
    return wanted;
  }
  wanted.what = "Names holding \"" + wanted.piece + "\"";
  return wanted;
}

// Draws how far the scan is and takes the keys pressed meanwhile; false when one was Escape.
bool ShowProgress(Program& p, const std::string& what, const ScanProgress& at) {
  MessageLine(p, "Finding: " + what + "   ESC=Stop");
  TextScreen& s = p.Screen();
  s.SetColour(colour::kMessage);
  s.Locate(24, 1);
  s.Write(ScanProgressRow(at));
  s.SetColour(colour::kPlain);
  p.console.Present();
  bool goOn = true;
  while (const std::optional<Key> key = p.console.PollKey())
    if (KeyNameOf(*key) == keyname::kEscape) goOn = false;
  return goOn;
}

}  // namespace

std::string ScanProgressRow(const ScanProgress& at) {
  const std::size_t done =
      at.filesFound > 0
          ? kBarWidth * static_cast<std::size_t>(std::clamp(at.filesDone, 0, at.filesFound)) /
                static_cast<std::size_t>(at.filesFound)
          : 0;
  std::string row(done, kBarDone);
  row.append(kBarWidth - done, kBarToDo);
  row += " " + std::to_string(at.filesDone) + "/" + std::to_string(at.filesFound) + " files  ";
  const std::size_t room =
      static_cast<std::size_t>(kRowWidth) - std::min<std::size_t>(row.size(), kRowWidth);
  std::string_view folder = at.folder;
  if (folder.size() > room) {
    // A folder too long keeps its end, where the folder being read stands.
    folder = room >= 2 ? folder.substr(folder.size() - (room - 2)) : std::string_view();
    row += room >= 2 ? ".." : "";
  }
  row += folder;
  row.resize(kRowWidth, ' ');
  return row;
}

ListView CollectionList(Program& p, const CollectionAnswers& answers, const std::string& what) {
  const ScanResult& scan = answers.scan;
  // The loaded memos by what their files are, so that a file found under another name (a link,
  // "./A.tm") is still known as loaded; the lowest memo number of a file counts.
  std::vector<std::pair<FileIdentity, int>> loaded;
  for (int memo = 1; memo <= std::min(p.state.memoTable.memoCount, kMaxMemos); ++memo) {
    if (!HoldsFile(p.state.memoTable, memo)) continue;
    if (const std::optional<FileIdentity> id = MemoIdentity(p, memo))
      loaded.emplace_back(*id, memo);
  }
  std::vector<int> memoOfFile(scan.files.size(), -1);  // -1: not looked at yet
  const auto memoOf = [&](int file) {
    int& memo = memoOfFile[static_cast<std::size_t>(file)];
    if (memo >= 0) return memo;
    memo = 0;
    if (const std::optional<FileIdentity> id =
            IdentityOf(p, scan.files[static_cast<std::size_t>(file)].path)) {
      for (const auto& [identity, number] : loaded)
        if (identity == *id) {
          memo = number;
          break;
        }
    }
    return memo;
  };

  ListView view;
  view.title = "Find";
  view.enterHelp = "ENTER=Go to/Load";
  // "3 in 40 files"; a stopped scan says how many it had found: "3 in 12 of 40 files, stopped".
  view.heading = what + ": " + std::to_string(answers.sounds.size()) + " in " +
                 std::to_string(scan.filesRead) +
                 (scan.stopped ? " of " + std::to_string(scan.files.size()) : std::string()) +
                 (scan.stopped || scan.filesRead != 1 ? " files" : " file") +
                 (scan.stopped ? ", stopped" : "");
  if (!scan.unreadable.empty())
    view.heading += ", " + std::to_string(scan.unreadable.size()) + " not read";
  view.lines.reserve(answers.sounds.size() + scan.unreadable.size());
  for (const CollectionSound& sound : answers.sounds) {
    ListLine line;
    line.memo = memoOf(sound.file);
    line.file = scan.files[static_cast<std::size_t>(sound.file)].name;
    line.user = sound.user;
    line.bank = sound.bank;
    line.sound = sound.sound;
    line.name = sound.name;
    // The file column keeps the end of a long path; the whole path then stands at the end.
    if (line.file.size() > kFileColumnWidth) line.about = line.file;
    view.lines.push_back(std::move(line));
  }
  for (const UnreadablePlace& place : scan.unreadable) {
    ListLine line;
    line.file = place.name;
    line.text = "Not read: " + place.name + "  " + std::string(FailureMessage(place.failureCode)) +
                " (" + std::to_string(place.failureCode) + ")";
    view.lines.push_back(std::move(line));
  }
  return view;
}

int AskMemoForFile(Program& p) {
  const MemoTable& table = p.state.memoTable;
  while (true) {
    const int offered = FreeMemo(table);
    MessageLine(p, "");
    p.Screen().Locate(23, 1);
    const std::string prompt =
        offered != 0 ? "Load into Memo No. (1-10, ENTER=" + std::to_string(offered) + ", 0=End) :"
                     : std::string("Load into Memo No. (1-10, 0=End) :");
    const std::string line = PromptLine(p, prompt, kMemoHelp);
    double entry = 0;
    if (line.find_first_not_of(' ') == std::string::npos) {
      entry = offered;
    } else if (!ParseNumber(line, entry)) {
      p.console.Beep();
      continue;
    }
    if (entry == 0) {
      MessageLine(p, "");
      return 0;
    }
    if (entry != std::floor(entry) || entry < 1 || entry > kMaxMemos ||
        entry > table.memoCount + 1) {
      p.console.Beep();
      continue;
    }
    const int memo = static_cast<int>(entry);
    if (HoldsFile(table, memo)) {
      PlayTone(p, tone::kNotice);
      if (!IsYes(PromptLine(p, "Bank even used. Overwrite (y/n) ? "))) continue;
    }
    MessageLine(p, "");
    return memo;
  }
}

void FindInCollection(Program& p) {
  const std::optional<Wanted> wanted = AskWanted(p);
  if (!wanted) return;

  const CollectionScope scope{".", true};
  const ScanCallback progress = [&](const ScanProgress& at) {
    return ShowProgress(p, wanted->what, at);
  };
  const CollectionAnswers answers =
      wanted->byData ? FindByData(p.files, p.drives, scope, wanted->data, wanted->origin, progress)
                     : FindByName(p.files, p.drives, scope, wanted->piece, progress);
  MessageLine(p, "");
  PlayTone(p, tone::kFinished);

  ListView view = CollectionList(p, answers, wanted->what);
  RunListScreen(p, view, [&p](ListView& v, std::size_t index) {
    const ListLine& line = v.lines[index];
    if (line.sound == 0) return AfterChoice::kStay;  // a file that was not read
    if (const std::optional<Position> place = line.LoadedPlace()) {
      p.state.editor.MoveTo(*place);
      return AfterChoice::kLeave;
    }
    const int memo = AskMemoForFile(p);
    if (memo == 0) return AfterChoice::kStay;
    const Position place{memo, line.user, line.bank, line.sound};
    LoadFileIntoMemo(p, memo, line.file);
    p.state.editor.MoveTo(place);
    return AfterChoice::kLeave;
  });
}

}  // namespace velmorant
