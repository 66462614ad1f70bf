// F3 in the edit screen: the next sound, in the scan order of the search, whose data equals the
// data of the sound at the cursor, names ignored; read a quarter of a memory file at a time and
// never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "editor/dispatch.h"
#include "editor/edit_screen.h"
#include "editor/search.h"
#include "editor/transfer_fixture.h"
#include "platform/failure.h"
#include "shell/screen.h"

namespace velmorant {
namespace {

using namespace transfer_testing;

constexpr long long kQuarterRecordsBytes = 64LL * kRecordLength;

// Memos 1-3, observed file calls, and a console that keeps the message row at each pause.
struct SameSound : ThreeMemosTest {
  Position Cursor() const { return t.state.editor; }
  std::vector<std::string> AllSoundNames() const {
    std::vector<std::string> all;
    for (const Memo& m : t.state.memoTable.memos)
      all.insert(all.end(), m.soundNames.begin(), m.soundNames.end());
    return all;
  }
  void ExpectFilesUnchanged() {
    for (int memo = 1; memo <= 3; ++memo)
      EXPECT_EQ(TestProgram::ReadFile(t.Dir() / names[memo]), File(memo)) << names[memo];
    EXPECT_EQ(o.Count("write"), 0u);
    EXPECT_EQ(o.Count("sync"), 0u);
  }
};

TEST_F(SameSound, FindsEachCopyOfTheDataInScanOrderWhateverItsNameThenReportsNone) {
  const Position cursor{1, 1, 3, 2};
  // Copies of its data under other names, one of them before the cursor (never found).
  CopyData(cursor, {1, 1, 1, 5}, "Before cursor   ");
  const std::vector<Position> copies = {{1, 2, 10, 1}, {3, 1, 1, 1}, {3, 2, 16, 8}};
  for (const Position& at : copies) CopyData(cursor, at, "Other name      ");
  // The same name with other data, and data that differs in the last byte only: no hits.
  NameAt(t.state, 2, 1, 1, 1) = NameAt(t.state, 1, 1, 3, 2);
  Bytes nearly = RecordIn(File(1), 1, 3, 2);
  nearly.back() ^= 1;
  PutRecord(File(2), 1, 2, 2, nearly);
  TestProgram::WriteFile(t.Dir() / "B.tm", File(2));
  PlaceCursor(t.state, 1, 1, 3, 2);
  const auto namesBefore = AllSoundNames();

  std::vector<Position> found;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    console.ClearSounds();
    EXPECT_TRUE(HandleEditKey(p, "F3"));
    found.push_back(Cursor());
    EXPECT_EQ(console.Sounds(), std::vector<SoundEvent>{SoundEvent::Tone(1000)});
    DrawEditScreen(p);
    EXPECT_EQ(console.Screen().Text(23), MessageRow("F3 = next same sound"));
  }
  EXPECT_EQ(found, copies);

  console.ClearSounds();
  HandleEditKey(p, "F3");
  EXPECT_EQ(Cursor(), copies.back()) << "no hit leaves the cursor where it was";
  EXPECT_EQ(o.rowsAtPause, std::vector<std::string>{MessageRow("No sound found !")});
  EXPECT_EQ(console.Sounds(),
            (std::vector<SoundEvent>{SoundEvent::Beep(), SoundEvent::Pause(2000)}));
  EXPECT_EQ(console.Screen().Text(23), MessageRow(""));
  EXPECT_FALSE(t.state.editor.sameSoundHit);
  DrawEditScreen(p);
  EXPECT_EQ(console.Screen().Text(23), MessageRow(""));

  ExpectFilesUnchanged();
  EXPECT_EQ(AllSoundNames(), namesBefore) << "names are only read";
}

TEST_F(SameSound, TheStatusLastsUntilTheNextKeyAndReplacesAPendingFurtherSearch) {
  CopyData({2, 1, 1, 1}, {2, 1, 1, 2}, "Twin            ");
  PlaceCursor(t.state, 2, 1, 1, 1);
  t.state.editor.searchHit = true;
  t.state.editor.searchText = "Twin            ";
  HandleEditKey(p, "F3");
  EXPECT_EQ(Cursor(), (Position{2, 1, 1, 2}));
  EXPECT_FALSE(t.state.editor.searchHit);
  DrawEditScreen(p);
  EXPECT_EQ(console.Screen().Text(23), MessageRow("F3 = next same sound"));

  for (const char* key : {"x", "s"}) {
    SCOPED_TRACE(key);
    t.state.editor.sameSoundHit = true;
    HandleEditKey(p, key);
    EXPECT_FALSE(t.state.editor.sameSoundHit);
  }
}

// A memo is read a quarter (64 records, one call) at a time: the cursor's memo from the
// cursor's quarter on, every later memo from its start, each only as far as the first hit.
TEST_F(SameSound, ReadsAQuarterPerCallAndStopsAtTheFirstHit) {
  struct Case {
    const char* label;
    Position cursor;
    Position copy;                           // {0,...}: no copy anywhere
    std::vector<std::pair<int, int>> reads;  // (memo, quarter) in order
  };
  const Case cases[] = {
      {"no hit from the last quarter of memo 1",
       {1, 2, 9, 1},
       {0, 0, 0, 0},
       {{1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 0}, {3, 1}, {3, 2}, {3, 3}}},
      {"hit in the second quarter of memo 2",
       {1, 1, 2, 1},
       {2, 1, 12, 4},
       {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}}},
      {"the very last sound of the last memo", {3, 2, 16, 8}, {0, 0, 0, 0}, {{3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.copy.memo != 0) CopyData(c.cursor, c.copy, "Copy            ");
    t.state.editor.MoveTo(c.cursor);
    o.events.clear();
    HandleEditKey(p, "F3");
    EXPECT_EQ(Cursor(), c.copy.memo != 0 ? c.copy : c.cursor);

    std::vector<std::pair<int, int>> reads;
    int opens = 0;
    for (const FsEvent& e : o.events) {
      if (e.call == "open") ++opens;
      if (e.call != "read") continue;
      const int memo = opens + c.cursor.memo - 1;
      EXPECT_EQ(e.count, static_cast<std::size_t>(kQuarterRecordsBytes));
      const long long quarter = e.offset / 65536;
      EXPECT_EQ(e.offset, quarter * 65536 + 144) << "the first record of the quarter";
      reads.emplace_back(memo, static_cast<int>(quarter));
    }
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(o.Count("open"), o.Count("close"));
    EXPECT_EQ(o.fs.OpenDescriptors(), 0);
    ExpectFilesUnchanged();
  }
}

// A memory file that ends early reads as zero bytes beyond its end, so all its later records
// hold the same (zero) data.
TEST_F(SameSound, RecordsPastTheEndOfAShortFileAreZeroAndAlike) {
  Bytes& c = File(3);
  c.resize(70000);  // ends in quarter 1
  TestProgram::WriteFile(t.Dir() / "C.tm", c);
  PlaceCursor(t.state, 3, 1, 12, 7);
  HandleEditKey(p, "F3");
  EXPECT_EQ(Cursor(), (Position{3, 1, 12, 8}));
  EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "C.tm").size(), 70000u) << "not lengthened";
}

TEST_F(SameSound, DoesNothingOnTheWholeBankMarkOnMemoZeroOrAMemoWithoutAFile) {
  struct Case {
    const char* label;
    Position cursor;
  };
  t.state.memoTable.memos[2].fileName.clear();
  const Case cases[] = {
      {"whole-bank mark", {1, 1, 3, kWholeBank}},
      {"memo 0", {0, 1, 1, 1}},
      {"memo without a file", {2, 1, 1, 1}},
      {"memo beyond the tables", {11, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    t.state.editor.MoveTo(c.cursor);
    o.events.clear();
    console.ClearSounds();
    DrawEditScreen(p);
    const TextScreen before = console.Screen();
    HandleEditKey(p, "F3");
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_TRUE(o.events.empty());
    EXPECT_TRUE(console.Sounds().empty());
    EXPECT_FALSE(t.state.editor.sameSoundHit);
    for (int row = 1; row <= kScreenRows; ++row)
      EXPECT_EQ(console.Screen().Text(row), before.Text(row)) << "row " << row;
  }
}

// The scan passes over a memo without a file; a file that has gone is reported, not created.
TEST_F(SameSound, PassesOverAMemoWithoutAFileAndNeverCreatesOne) {
  CopyData({1, 2, 16, 8}, {3, 1, 1, 1}, "Copy            ");
  t.state.memoTable.memos[2].fileName.clear();
  PlaceCursor(t.state, 1, 2, 16, 8);
  HandleEditKey(p, "F3");
  EXPECT_EQ(Cursor(), (Position{3, 1, 1, 1}));
  EXPECT_EQ(o.Count("open"), 2u);

  std::filesystem::remove(t.Dir() / "C.tm");
  PlaceCursor(t.state, 1, 2, 16, 8);
  try {
    HandleEditKey(p, "F3");
    ADD_FAILURE() << "no failure for the missing file";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Code(), code::kFileNotFound);
  }
  EXPECT_FALSE(std::filesystem::exists(t.Dir() / "C.tm"));
  EXPECT_EQ(o.fs.OpenDescriptors(), 0);
}

}  // namespace
}  // namespace velmorant
