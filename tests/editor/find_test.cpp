// F7 in the edit screen: find by name or by data in every memory file below the working folder
// and on the drives, the progress row and Escape while the scan runs, the list of answers, and
// Enter on an answer of a loaded memo and of a file that is not loaded.
#include "editor/find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/dispatch.h"
#include "editor/transfer_fixture.h"
#include "platform/files/file_system.h"
#include "shell/key_name.h"
#include "shell/screen.h"
#include "store/memory_file.h"
#include "support/screen_picture.h"

namespace velmorant {
namespace {

using namespace transfer_testing;
using testing::FsCall;
namespace fs = std::filesystem;

// A scratch folder whose names go to the system in UTF-8, with memo 1 loaded from A.tm.
struct FindTest : ::testing::Test {
  PosixFileSystem utf8{"UTF-8"};
  TestProgram t{TestProgram::Options{.files = &utf8}};
  Program& p = t.program;
  Bytes a = t.PutMemo(1, "A.tm", 1);

  // Writes a memory file (folders made as needed); `name` as the system spells it.
  static void PutAt(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    TestProgram::WriteFile(path, bytes);
  }
  void Put(const std::string& name, const Bytes& bytes) const { PutAt(t.Dir() / name, bytes); }
  static void Name(Bytes& file, int user, int bank, int sound, const std::string& name) {
    const std::string padded = (name + std::string(kNameLength, ' ')).substr(0, kNameLength);
    std::copy(padded.begin(), padded.end(),
              file.begin() + (testing::KnownRecordPosition(user, bank, sound) - 1));
  }

  // Runs F7 with the keys typed after it; the list screen as it waits for the first key the
  // script does not hold.
  TextScreen RunF7(const std::vector<std::string>& keys) {
    TextScreen shown;
    t.console.whenScriptEnds = [&] { shown = t.console.Screen(); };
    t.console.Type(keys);
    t.Call([](Program& prog) { HandleEditKey(prog, KeyName(keyname::kF7)); });
    t.console.whenScriptEnds = nullptr;
    return shown;
  }
};

// The memo, file and place columns of the list's lines; a line that names no sound as its text.
std::vector<std::string> ListedLines(const TextScreen& s) {
  const auto trimmed = [](std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
    return text;
  };
  std::vector<std::string> lines;
  for (int row = 4; row <= 19; ++row) {
    const std::string text = s.Text(row).substr(2, 77);
    if (trimmed(text).empty()) break;
    // A line of the columns leaves column 3 blank (memo numbers stand right-aligned in 4).
    if (text[0] != ' ') {
      lines.push_back(trimmed(text));
      continue;
    }
    const std::string place = trimmed(text.substr(20, 6));
    const std::string memo = trimmed(text.substr(0, 4));
    lines.push_back((memo.empty() ? "-" : memo) + " " + trimmed(text.substr(5, 14)) + " " + place +
                    " " + trimmed(text.substr(28, 16)));
  }
  return lines;
}

TEST_F(FindTest, FindsNamesInEveryFileBelowTheFolderAndOnTheDrivesAndNamesWhatItCannotRead) {
  Name(a, 1, 1, 1, "Grand Piano");
  Put("A.tm", a);
  t.LoadNames(1, "A.tm");
  Bytes b = testing::MakeMemoryFile(2);
  Name(b, 2, 16, 8, "e-PIANO");
  Name(b, 1, 2, 3, "Pian\x94 cp850");  // ö in code page 850
  Put("sub/deeper/B.TM", b);
  Bytes latin = testing::MakeMemoryFile(3);
  Name(latin, 1, 3, 2, "Pian\xf6 Latin-1");
  Name(latin, 1, 3, 4, "Pian\xc3\xb6 UTF-8");
  Put("sub/Kl\xc3\xa4nge.tm", latin);  // a file name in UTF-8: Klänge.tm
  // Wrong sizes: cut after the first sound's record, empty, and longer than the layout.
  Bytes shortFile = testing::MakeMemoryFile(4);
  Name(shortFile, 1, 1, 1, "piano short");
  shortFile.resize(static_cast<std::size_t>(testing::KnownRecordPosition(1, 1, 1)) + kRecordLength);
  Put("short.tm", shortFile);
  Put("empty.tm", Bytes{});
  Bytes longFile = testing::MakeMemoryFile(5);
  Name(longFile, 2, 1, 1, "Pianos long");
  longFile.resize(longFile.size() + 1000, 'p');
  Put("long.tm", longFile);
  // A link loop, a link to a memory file of the tree, one that leads nowhere, and a file the
  // scan may not open (its first).
  fs::create_directory_symlink("..", t.Dir() / "sub" / "loop");
  fs::create_symlink("../A.tm", t.Dir() / "sub" / "again.tm");
  fs::create_symlink("gone.tm", t.Dir() / "dangling.tm");
  Put("0locked.tm", b);
  // Drive A: the first medium.
  Bytes stick = testing::MakeMemoryFile(6);
  Name(stick, 1, 16, 1, "PIANO on stick");
  PutAt(t.MediaRoot() / "STICK" / "S.tm", stick);

  struct Case {
    std::string piece;
    std::string heading;
    std::vector<std::string> lines;
  };
  // A link that leads nowhere is found while the folders are listed, before any file is read.
  const std::string notRead[] = {"Not read: dangling.tm  Datei nicht gefunden (53)",
                                 "Not read: 0locked.tm  Zugriff nicht gestattet (70)"};
  const std::vector<Case> cases = {
      {"  pian ",
       "Names holding \"pian\": 8 in 7 files, 2 not read",
       {"1 A.tm 1 01 1 Grand Piano", "- long.tm 2 01 1 Pianos long",
        "- short.tm 1 01 1 piano short", "- sub/Kl\x84nge.tm 1 03 2 Pian\xf6 Latin-1",
        "- sub/Kl\x84nge.tm 1 03 4 Pian\xc3\xb6 UTF-8", "- ../deeper/B.TM 1 02 3 Pian\x94 cp850",
        "- ../deeper/B.TM 2 16 8 e-PIANO", "- A:/S.tm 1 16 1 PIANO on stick", notRead[0],
        notRead[1]}},
      // Only a-z are folded: the code-page-850 ö matches itself and no Latin-1 or UTF-8 byte.
      {"PIAN\x94",
       "Names holding \"PIAN\x94\": 1 in 7 files, 2 not read",
       {"- ../deeper/B.TM 1 02 3 Pian\x94 cp850", notRead[0], notRead[1]}},
      {"harp", "Names holding \"harp\": 0 in 7 files, 2 not read", {notRead[0], notRead[1]}},
  };
  PlaceCursor(t.state, 1, 2, 3, 4);
  const Position cursor = t.state.editor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    t.faults.Reset();
    t.faults.FailNth(FsCall::kOpen, 1, EACCES);
    const TextScreen s = RunF7({c.piece, "RET"});
    EXPECT_EQ(s.Text(2).substr(2, c.heading.size()), c.heading);
    EXPECT_EQ(ListedLines(s), c.lines);
    // Every file read once, nothing written, nothing left open while the list waits.
    EXPECT_EQ(t.faults.Calls(FsCall::kOpen), 8);
    EXPECT_EQ(t.faults.Calls(FsCall::kWrite), 0);
    EXPECT_EQ(t.faults.OpenDescriptors(), 0);
    EXPECT_EQ(static_cast<const Position&>(t.state.editor), cursor) << "Escape leaves the cursor";
  }
}

TEST_F(FindTest, EqualsTakesTheDataOfTheSoundAtTheCursorWhateverItsName) {
  // A.tm's 1 04 5 has its data also at A.tm 2 01 1 and in sub/x.tm at 2 05 3, under other names.
  const Bytes record = RecordIn(a, 1, 4, 5);
  Bytes other = testing::MakeMemoryFile(7);
  Bytes copy = record;
  std::fill(copy.begin(), copy.begin() + kNameLength, 'x');
  PutRecord(a, 2, 1, 1, copy);
  PutRecord(other, 2, 5, 3, copy);
  Put("A.tm", a);
  Put("sub/x.tm", other);
  t.LoadNames(1, "A.tm");
  PlaceCursor(t.state, 1, 1, 4, 5);

  const TextScreen s = RunF7({"=", "RET"});
  EXPECT_EQ(s.Text(2).substr(2, 39), "Same data as A.tm 1 04 5: 2 in 2 files ");
  EXPECT_EQ(ListedLines(s), (std::vector<std::string>{"1 A.tm 2 01 1 xxxxxxxxxxxxxxxx",
                                                      "- sub/x.tm 2 05 3 xxxxxxxxxxxxxxxx"}));
}

TEST_F(FindTest, LeavingThePromptOrAskingForNothingScansNothing) {
  struct Case {
    const char* label;
    std::vector<std::string> keys;
    int memo;  // the cursor's memo
    bool beeps;
  };
  const Case cases[] = {
      {"Escape", {"piano", "ESC"}, 1, false},
      {"a blank piece", {"RET"}, 1, false},
      {"an arrow key", {"piano", "UP"}, 1, false},
      {"= with no memory file at the cursor", {"=", "RET"}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PlaceCursor(t.state, c.memo, 1, 1, 1);
    t.faults.Reset();
    t.console.ClearSounds();
    t.console.Type(c.keys);
    t.console.Type({"END OF SCRIPT"});
    EXPECT_TRUE(HandleEditKey(p, KeyName(keyname::kF7)));
    EXPECT_EQ(t.faults.Calls(FsCall::kList), 0);
    EXPECT_EQ(t.faults.Calls(FsCall::kOpen), 0);
    EXPECT_EQ(t.console.Sounds().size(), c.beeps ? 1u : 0u);
    EXPECT_EQ(t.console.PendingKeys(), std::string("END OF SCRIPT").size()) << "no key more read";
    EXPECT_EQ(t.Row(23), std::string(80, ' ')) << "the prompt taken away";
    t.console.ClearKeys();
  }
}

// Five files with a hit each; Escape is pressed while the third is read.
TEST_F(FindTest, EscapeDuringTheScanStopsItAndListsWhatWasFound) {
  fs::remove(t.Dir() / "A.tm");
  for (int i = 1; i <= 5; ++i) {
    Bytes file = testing::MakeMemoryFile(10 + i);
    Name(file, 1, 1, i, "Flute " + std::to_string(i));
    Put("f/F" + std::to_string(i) + ".tm", file);
  }
  std::vector<std::string> shownWhileReading;
  t.faults.onCall = [&](const testing::FsCallRecord& call) {
    if (call.kind != FsCall::kOpen) return;
    shownWhileReading.push_back(t.console.Screen().Text(23) + "|" + t.console.Screen().Text(24));
    if (call.path.ends_with("F3.tm")) t.console.PushKey(Key::Char(27), true);
  };
  const TextScreen s = RunF7({"flute", "RET"});
  t.faults.onCall = nullptr;

  ASSERT_EQ(shownWhileReading.size(), 3u) << "no file opened after Escape";
  const std::string message = "Finding: Names holding \"flute\"   ESC=Stop";
  EXPECT_EQ(shownWhileReading[2], message + std::string(80 - message.size(), ' ') + "|" +
                                      std::string(8, '\xdb') + std::string(12, '\xb0') +
                                      " 2/5 files  f" + std::string(80 - 33, ' '));
  EXPECT_TRUE(testing::ShowsPicture(s, R"(
 Velmorant 1.0                            │       Find       │  Date:07.03.2026
│ Names holding "flute": 3 in 3 of 5 files, stopped                            │
│ Memo File           Place   Name              About                          │
│      f/F1.tm        1 01 1  Flute 1                                          │
│      f/F2.tm        1 01 2  Flute 2                                          │
│      f/F3.tm        1 01 3  Flute 3                                          │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
├──────────────────────────────────────────────────────────────────────────────┤
│ Line 1 of 3                                                                  │
 ESC=Back  ENTER=Go to/Load  UP/DN  PgUP/DN  HOME/END



colours: .=7/0 T=0/7 C=0/4
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
..CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC.
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
)"));
}

TEST_F(FindTest, ScanProgressRowKeepsTheEndOfALongFolder) {
  const std::string folder = "music/" + std::string(60, 'd') + "/last";
  const std::string row = ScanProgressRow({1, 3, folder});
  EXPECT_EQ(row.size(), 79u);
  EXPECT_EQ(row.substr(0, 20), std::string(6, '\xdb') + std::string(14, '\xb0'));
  EXPECT_EQ(row.substr(20, 14), " 1/3 files  ..");
  EXPECT_TRUE(row.ends_with("dddd/last"));
  // While the folders are listed nothing is read yet; an empty collection draws an empty bar.
  EXPECT_EQ(ScanProgressRow({0, 0, "."}).substr(0, 33), std::string(20, '\xb0') + " 0/0 files  .");
}

// Enter on an answer: a loaded memo's goes there at once; a file not loaded asks for the memo.
TEST_F(FindTest, EnterGoesToALoadedAnswerAndLoadsAFileNotLoadedFirst) {
  Name(a, 1, 1, 1, "Oboe A");
  Bytes x = testing::MakeMemoryFile(8);
  Name(x, 2, 7, 6, "Oboe X");
  struct Case {
    const char* label;
    std::vector<std::string> keys;  // after F7, the piece and Enter
    Position cursor;
    int memoCount;
    std::string memo1;  // the file of memo 1 afterwards
    bool listLeft;
  };
  const Case cases[] = {
      {"a loaded memo's answer", {"RET"}, {1, 1, 1, 1}, 1, "A.tm", true},
      {"the free memo offered", {"DN", "RET", "RET"}, {2, 2, 7, 6}, 2, "A.tm", true},
      {"a used memo, overwritten",
       {"DN", "RET", "1", "RET", "y", "RET"},
       {1, 2, 7, 6},
       1,
       "sub/x.tm",
       true},
      {"a used memo not overwritten, then 0",
       {"DN", "RET", "1", "RET", "n", "RET", "0", "RET"},
       {1, 3, 3, 3},
       1,
       "A.tm",
       false},
      {"Escape at the memo prompt", {"DN", "RET", "ESC"}, {1, 3, 3, 3}, 1, "A.tm", false},
      {"a memo beyond the next free one, then Escape",
       {"DN", "RET", "5", "RET", "ESC"},
       {1, 3, 3, 3},
       1,
       "A.tm",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put("A.tm", a);
    Put("sub/x.tm", x);
    t.state.memoTable = MemoTable{};
    t.LoadNames(1, "A.tm");
    PlaceCursor(t.state, 1, 3, 3, 3);
    std::vector<std::string> keys = {"oboe", "RET"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    const TextScreen last = RunF7(keys);
    EXPECT_EQ(static_cast<const Position&>(t.state.editor), c.cursor);
    EXPECT_EQ(t.state.memoTable.memoCount, c.memoCount);
    EXPECT_EQ(t.state.memoTable.memos[1].fileName, c.memo1);
    // The memo that took the file holds its names as Load Memo reads them.
    if (c.cursor.memo != 1 || c.memo1 != "A.tm") {
      EXPECT_EQ(NameAt(t.state, c.cursor.memo, 2, 7, 6), "Oboe X          ");
    }
    EXPECT_EQ(last.Text(1).find("Find") != std::string::npos, !c.listLeft) << last.Text(1);
    EXPECT_EQ(t.faults.OpenDescriptors(), 0);
  }
}

}  // namespace
}  // namespace velmorant
