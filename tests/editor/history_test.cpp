// F6 in the edit screen: the journal's changes newest first, and Enter undoing one of them on its
// own: an older change nobody touched since, the refusal when a later change touched its records
// or its file changed, the redo of that undo (also after a restart), and Escape changing nothing.

#include "editor/history.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "editor/edit_screen.h"
#include "editor/editor_fixture.h"
#include "editor/transfer.h"
#include "store/change.h"
#include "store/change_history.h"
#include "store/journal/journal.h"
#include "store/memory_layout.h"
#include "support/known_offsets.h"
#include "support/scoped_environment.h"
#include "support/screen_picture.h"

namespace velmorant {
namespace {

using testing::Bytes;
using testing::Cursor;
using testing::KnownRecordPosition;
using testing::TestProgram;

// These are the control characters a terminal sends for CTRL-Z (26, the letter's place in the
// alphabet) and CTRL-Y (25), so the tests type undo and redo as the raw bytes of those keys.
const std::string kUndo = "\x1a";
const std::string kRedo = "\x19";

// Every test starts from two memo files whose names tell their own place: "Snd1-1-03-2" is the
// sound in M1.tm, user 1, bank 3, sound 2. An expected name or message can therefore be checked
// against a position by eye. Positions are written as memo, user, bank, sound.
struct History : testing::EditScreenTest {
  History() {
    t.PutMemo(1, "M1.tm", 1);
    t.PutMemo(2, "M2.tm", 2);
  }
  void At(const Position& at) { t.state.editor.MoveTo(at); }
  // The Undo column of a list row.
  std::string UndoColumn(int row) const {
    // Columns 75 to 78 lie just inside the right frame and are wide enough for "redo". Trailing
    // blanks are cut so that "no" and "yes" compare directly. On an all-blank column the search
    // returns npos, adding 1 wraps to 0, and the result is an empty string.
    const std::string text = t.Row(row, 75, 78);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  static Bytes WithRecord(Bytes file, const Bytes& from, int user, int bank, int sound) {
    // Known positions count from 1, while the byte vectors count from 0. The same offset serves
    // both files, so both must be long enough to hold the whole record there.
    const auto at = static_cast<std::size_t>(KnownRecordPosition(user, bank, sound) - 1);
    std::copy_n(from.begin() + static_cast<long>(at), kRecordLength,
                file.begin() + static_cast<long>(at));
    // The file came in by value, so the caller's copy is untouched and can serve again as the
    // starting point for another expectation.
    return file;
  }
};

TEST_F(History, AnOlderChangeNobodyTouchedSinceIsUndoneAloneAndRedoneLater) {
  const Bytes before = File("M1.tm");
  At({1, 1, 3, 2});
  // The two changes are made a minute apart. In the edit screen Enter opens the function line and
  // "6" is Clear Sound, so each of these key runs clears the sound under the cursor and leaves one
  // change in the journal.
  t.clock = FixedClock(t.clock.Today(), 1'800'000'000);
  Keys({"RET", "6"});
  At({1, 1, 4, 1});
  t.clock = FixedClock(t.clock.Today(), 1'800'000'060);
  Keys({"RET", "6"});
  const Bytes afterBoth = File("M1.tm");

  // The list opens with the newest change selected, so one step down lands on the older Clear.
  // Leaving from there must not carry the list's selection over to the edit cursor, which stays on
  // 1 04 1.
  Keys({"F6", "DN", "ESC"});
  EXPECT_EQ(File("M1.tm"), afterBoth) << "Escape changes nothing";
  EXPECT_EQ(Cursor(t.state), (Position{1, 1, 4, 1}));
  EXPECT_TRUE(t.console.Sounds().empty());

  Keys({"F6", "DN", "RET"});  // the older of the two: Clear at 1 03 2
  // The expected file is built from the untouched original with only the record at 1 04 1 taken
  // from the file after both changes. It thus demands that 1 03 2 has its old bytes back and that
  // the newer Clear is still in force.
  EXPECT_EQ(File("M1.tm"), WithRecord(before, afterBoth, 1, 4, 1));
  EXPECT_EQ(Message(), "Undone: Clear Sound, M1.tm 1 03 2");
  EXPECT_EQ(LastSound(), SoundEvent::Tone(1000));
  // Enter leaves the list up, redrawn in the same order. Row 4 is the first list row and holds the
  // newer Clear, which can still be undone; row 5 holds the one just undone, which now waits for a
  // redo.
  EXPECT_EQ(UndoColumn(4), "yes");
  EXPECT_EQ(UndoColumn(5), "redo");
  // The names held in memory must follow the file, or the edit screen would go on showing the
  // cleared name although the record is back.
  EXPECT_EQ(t.state.memoTable.memos[1].soundNames[SoundIndex(1, 3, 2)], "Snd1-1-03-2     ");

  // The undo is in the journal: the next run redoes it, and undoes the two again in turn.
  t.Restart();
  // The restarted program gets its history only from the journal on disk, so the redo below works
  // only if the undo was recorded there. The names are loaded again too, because the name check
  // after the redo reads them from memory.
  OpenJournal(t.files, t.state.journal, t.state.notice);
  t.LoadNames(1, "M1.tm");
  Keys({"ESC"});
  Keys({kRedo});
  EXPECT_EQ(Message(), "Redone: Clear Sound, M1.tm 1 03 2");
  EXPECT_EQ(File("M1.tm"), afterBoth);
  // The name the file holds now: the template's (zero bytes), as loading reads it.
  EXPECT_EQ(t.state.memoTable.memos[1].soundNames[SoundIndex(1, 3, 2)], std::string(16, ' '));
  // Undo goes by what was done last, not by when a change was first made. The redo made the Clear
  // at 1 03 2 the latest step again, so it is taken back before the one at 1 04 1, and the file
  // ends as it began.
  Keys({kUndo});
  EXPECT_EQ(Message(), "Undone: Clear Sound, M1.tm 1 03 2");
  Keys({kUndo});
  EXPECT_EQ(Message(), "Undone: Clear Sound, M1.tm 1 04 1");
  EXPECT_EQ(File("M1.tm"), before);
}

// A rewrite of the journal keeps a change undone from the history where the history has it:
// at the head of the redo chain, its undo after it, so the next run redoes it first.
TEST_F(History, ARewriteKeepsTheUndoneChangeAtTheHeadOfTheRedoChain) {
  t.state.journal.limits.compactEntries = 3;  // the fourth committed entry rewrites the journal
  const Bytes before = File("M1.tm");
  // Three Clears in three different banks share no record, so the oldest can be undone without a
  // later change standing in its way. The undo that follows is the fourth entry and passes the
  // limit of three.
  for (const Position& at : {Position{1, 1, 3, 2}, Position{1, 1, 4, 1}, Position{1, 1, 5, 1}}) {
    At(at);
    Keys({"RET", "6"});
  }
  // The id is taken before the undo, while the oldest change is still first in the history.
  // Afterwards the change can be found in the journal only by this id, because its place there
  // differs.
  const std::uint64_t first = t.state.journal.history.changes[0].id;
  Keys({"F6", "END", "RET", "ESC"});  // the oldest: Clear at 1 03 2
  ASSERT_EQ(Message(), "") << "the undo spoke on the list, not on the edit screen after it";
  const Bytes journal = TestProgram::ReadFile(t.JournalFile());
  std::vector<JournalRecord> entries;
  // A scan yields records of several types. Only the entries count here, so that the indexes below
  // refer to changes and undos alone.
  for (JournalRecord& r : ScanJournal(journal).records)
    if (r.type == RecordType::kEntry) entries.push_back(std::move(r));
  ASSERT_EQ(entries.size(), 4u) << "the rewritten journal: three changes and one undo";
  // Although it was made first, the undone change now stands third, behind the two that are still
  // in force, with its undo directly after it. Reading the entries in order therefore leaves it as
  // the next one to redo.
  EXPECT_EQ(entries[2].id, first);
  EXPECT_EQ(entries[3].entry.kind, ChangeKind::kUndo);
  EXPECT_EQ(entries[3].entry.target, first);

  t.Restart();
  OpenJournal(t.files, t.state.journal, t.state.notice);
  t.LoadNames(1, "M1.tm");
  Keys({"ESC"});
  Keys({kRedo});
  EXPECT_EQ(Message(), "Redone: Clear Sound, M1.tm 1 03 2");
  // After the redo the change at 1 03 2 is the latest step, so the undos run 1 03 2, then 1 05 1,
  // then 1 04 1. An order by the original times would have put 1 03 2 last.
  for (const char* place : {"1 03 2", "1 05 1", "1 04 1"}) {
    Keys({kUndo});
    EXPECT_EQ(Message(), std::string("Undone: Clear Sound, M1.tm ") + place);
  }
  EXPECT_EQ(File("M1.tm"), before);
}

struct RefusedCase {
  const char* label;
  std::function<void(History&)> later;  // what happens after the change at M1.tm 1 03 2
  std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it, a failing case would be shown as a dump of the struct's bytes instead of its label.
void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.label;
}

// Deriving from the fixture as well as the parameter interface lets a case's function receive the
// running test itself and drive it with the same key and file helpers.
class HistoryRefused : public History, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HistoryRefused, NothingIsWrittenAndTheListSaysWhy) {
  At({1, 1, 3, 2});
  Keys({"RET", "6"});
  GetParam().later(*this);
  // The files are read after the case's own later change, since that change alters them
  // legitimately. From here on only the refused undo runs, and it must leave both files byte for
  // byte as they are.
  const Bytes m1 = File("M1.tm");
  const Bytes m2 = File("M2.tm");
  // However many changes the case has added, the first Clear stays the oldest and so is the last
  // line of the list.
  Keys({"F6", "END", "RET"});  // the oldest change: Clear at 1 03 2
  EXPECT_EQ(Message(), GetParam().message);
  // A refusal beeps, whereas a successful undo sounds the 1000 tone, so the two outcomes differ by
  // ear as well as by message.
  EXPECT_EQ(LastSound(), SoundEvent::Beep());
  EXPECT_EQ(File("M1.tm"), m1);
  EXPECT_EQ(File("M2.tm"), m2);
  // The number of filled rows depends on the case, since a swap between two files takes two lines.
  // The search starts at the first list row, 4, and goes down until the next row is blank or row
  // 19, the last one, is reached. The Clear stands on the row it finds.
  int last = 4;
  while (last < 19 && t.Row(last + 1, 3, 79).find_first_not_of(' ') != std::string::npos) ++last;
  EXPECT_EQ(UndoColumn(last), "no");
}

// Copying calls the function directly instead of typing keys. It only fills the copy buffer for a
// following swap and adds no change to the history.
void CopyFrom(History& h, const Position& from) {
  h.At(from);
  CopySound(h.p);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryRefused,
    ::testing::Values(RefusedCase{"ANameOfThatSound",
                                  [](History& h) {
                                    // The name is part of the sound's record, so renaming touches
                                    // the same bytes that the Clear wrote. TAB blanks the field
                                    // first, so "Xy" does not overwrite just the start of the old
                                    // name.
                                    h.At({1, 1, 3, 2});
                                    h.Keys({"RET", "2", "TAB", "Xy", "RET"});
                                  },
                                  "Cannot undo: a later change touched M1.tm 1 03 2"},
                      RefusedCase{"ASwapWithThatSoundFromAnotherFile",
                                  [](History& h) {
                                    // The swap writes to both files, but the refusal names only
                                    // M1.tm 1 03 2, the place it shares with the older Clear.
                                    CopyFrom(h, {2, 2, 16, 8});
                                    h.At({1, 1, 3, 2});
                                    h.Keys({"RET", "5"});
                                  },
                                  "Cannot undo: a later change touched M1.tm 1 03 2"},
                      RefusedCase{
                          "AChangeElsewhereButTheFileChangedMeanwhile",
                          [](History& h) {
                            Bytes b = h.File("M1.tm");
                            // One bit is flipped straight on disk, so the journal knows nothing of
                            // it. The change made afterwards lies in another bank, which means no
                            // later entry touches the record and the refusal must come from
                            // comparing the file's bytes.
                            b[static_cast<std::size_t>(KnownRecordPosition(1, 3, 2)) + 50] ^= 1;
                            TestProgram::WriteFile(h.t.Dir() / "M1.tm", b);
                            h.At({1, 1, 4, 1});
                            h.Keys({"RET", "6"});
                          },
                          "Cannot undo: M1.tm has changed"}),
    [](const ::testing::TestParamInfo<RefusedCase>& c) { return c.param.label; });

// The list of four changes: a bank named over a name with control bytes (drawn as the PC's
// symbols, never sent as controls), a swap between two files (two lines), a later name over the
// swapped sound (so the swap cannot be undone), and a clear undone since (it waits for a redo).
TEST_F(History, TheListShowsEachChangeItsPlacesNamesTimeAndWhetherItCanBeUndone) {
  // Times in UTC, and the test's own zone back afterwards (the guard outlives the variable).
  struct ZoneAgain {
    // Locals are destroyed in reverse order: first the environment guard below puts TZ back, then
    // this destructor makes the C library read it again. Declared the other way round, it would
    // read UTC once more and leave that zone to the tests that follow.
    ~ZoneAgain() { ::tzset(); }
  } zoneAgain;
  testing::ScopedEnvironment utc({{"TZ", "UTC"}});
  ::tzset();
  Bytes m1 = File("M1.tm");
  // The name is 16 bytes: three letters, an escape sequence that would clear a terminal, the bell,
  // and blanks. In the picture the two control bytes appear as an arrow and a bullet, each taking
  // one column, so the columns after them stay aligned.
  const std::string oldName = "Old\x1b[2J\x07        ";
  std::copy(oldName.begin(), oldName.end(),
            m1.begin() + (testing::KnownBankNamePosition(1, 3) - 1));
  TestProgram::WriteFile(t.Dir() / "M1.tm", m1);
  t.LoadNames(1, "M1.tm");
  // Only the seconds change; the date in the title line comes from the clock's day, which is
  // passed on as it was. That is why the picture shows 2026 at the top while the When column
  // follows these times.
  const auto when = [this](long long seconds) { t.clock = FixedClock(t.clock.Today(), seconds); };
  when(1'800'000'000);  // 2027-01-15 08:00 UTC
  At({1, 1, 3, 1});
  Keys({"RET", "1", "TAB", "Pianos", "RET"});
  At({2, 2, 16, 8});
  CopySound(p);
  when(1'800'000'300);
  At({1, 1, 5, 4});
  Keys({"RET", "5"});
  when(1'800'003'600);
  // This name goes to the sound just swapped in at 1 05 4, so the swap shows "no" on its first
  // line while the name itself shows "yes".
  Keys({"RET", "2", "TAB", "Lead", "RET"});
  when(1'800'090'000);
  At({2, 1, 1, 1});
  // The undo follows at once, so this newest change shows "redo" and the heading counts it as
  // undone. The two that can be undone are the two names.
  Keys({"RET", "6", kUndo});
  // One step down selects the second line. The status line says "of 5" for four changes because
  // the swap fills two lines, one for each file.
  Keys({"F6", "DN"});
  EXPECT_TRUE(testing::ShowsPicture(t.console.Screen(), R"(
 Velmorant 1.0                            │      History      │  Date:07.03.2026
│ 4 changes, newest first: 2 can be undone, 1 undone                           │
│ Change Place              Before           After            When        Undo │
│ Clear  M2.tm 1 01 1       Snd2-1-01-1                       01-16 09:00 redo │
│ Name   M1.tm 1 05 4       Snd2-2-16-8      Lead             01-15 09:00 yes  │
│ Swap   M1.tm 1 05 4       Snd1-1-05-4      Snd2-2-16-8      01-15 08:05 no   │
│        M2.tm 2 16 8       Snd2-2-16-8      Snd1-1-05-4                       │
│ Name   M1.tm 1 03         Old←[2J•         Pianos           01-15 08:00 yes  │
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
│ Line 2 of 5                                                                  │
 ESC=Back  ENTER=Undo  UP/DN  PgUP/DN  HOME/END



colours: .=7/0 T=0/7 C=0/4
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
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
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
)"));
}

// Changes of more than one range, as the functions at the whole-bank mark make them: a bank's
// name with its eight records, or all eight records, is one place, the bank; two sounds of one
// bank stay two places.
struct PlacesCase {
  const char* label;
  std::vector<std::pair<int, long long>> ranges;  // file (0: M1.tm, 1: M2.tm) and position
  std::vector<std::string> places;                // "place|before|after"
};

void PrintTo(const PlacesCase& c, std::ostream* out) {
  *out << c.label;
}

class HistoryPlaces : public History, public ::testing::WithParamInterface<PlacesCase> {};

TEST_P(HistoryPlaces, AWholeBankIsOnePlace) {
  const auto path = [this](const char* name) { return (t.Dir() / name).string(); };
  // The type needs its namespace here because the fixture has a member function of the same name,
  // which hides it inside the test.
  velmorant::File m1 = velmorant::File::OpenOrCreate(p.files, path("M1.tm"));
  velmorant::File m2 = velmorant::File::OpenOrCreate(p.files, path("M2.tm"));
  // The change is built directly, not through the edit screen, so that a case can choose freely
  // which ranges it covers. Both files are added even if a case uses only one, and the numbers 0
  // and 1 in the cases pick from the array.
  Change change(p, JournalFunction::kInsertSound);
  const int files[] = {change.AddFile(m1, "M1.tm", path("M1.tm")),
                       change.AddFile(m2, "M2.tm", path("M2.tm"))};
  for (const auto& [file, position] : GetParam().ranges) {
    // A bank name is a range of 16 bytes on its own, while a sound is a whole record with its name
    // in front. The position alone decides which it is; the first test keeps the second from
    // reading an empty result.
    const bool name = PlaceOfRange(position, kNameLength) &&
                      PlaceOfRange(position, kNameLength)->kind == RangePlace::Kind::kBankName;
    // A record is filled with 'n' and then gets the new name over its first 16 bytes; for a bank
    // name those 16 bytes are the whole range.
    Bytes written(name ? kNameLength : kRecordLength, 'n');
    std::copy_n("New name        ", kNameLength, written.begin());
    change.ReadRange(files[file], FilePosition::Stored(position), written);
  }
  // All ranges go out as one change, so the list must have exactly one entry however many ranges
  // the case gave.
  change.Write(ChangeTone::kNone);
  const std::vector<HistoryChange> list = ListHistory(p.files, t.state.journal);
  ASSERT_EQ(list.size(), 1u);
  std::vector<std::string> places;
  for (const HistoryPlace& place : list[0].places)
    places.push_back(HistoryPlaceText(list[0], place) + "|" + place.before + "|" + place.after);
  EXPECT_EQ(places, GetParam().places);
}

// With the name this makes nine ranges, otherwise eight. The history then shows the bank's own
// name before and after; without it, the name of the bank's first sound stands for the bank, as in
// "Snd1-2-16-1".
std::vector<std::pair<int, long long>> Bank(int file, int user, int bank, bool withName) {
  std::vector<std::pair<int, long long>> ranges;
  if (withName) ranges.push_back({file, testing::KnownBankNamePosition(user, bank)});
  for (int sound = 1; sound <= 8; ++sound)
    ranges.push_back({file, KnownRecordPosition(user, bank, sound)});
  return ranges;
}

// The first list is taken by value and extended, so the second bank's ranges follow the first's,
// which is also the order expected of the places.
std::vector<std::pair<int, long long>> Both(std::vector<std::pair<int, long long>> a,
                                            const std::vector<std::pair<int, long long>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A whole bank is written as user and bank, "1 03", and a single sound adds its number, "1 03 2".
// The last case has two of the eight records, which must not be merged into a bank.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryPlaces,
    ::testing::Values(PlacesCase{"ABankWithItsName",
                                 Bank(0, 1, 3, true),
                                 {"M1.tm 1 03|Bank1-1-03      |New name        "}},
                      PlacesCase{"TheEightRecordsOfABank",
                                 Bank(0, 2, 16, false),
                                 {"M1.tm 2 16|Snd1-2-16-1     |New name        "}},
                      PlacesCase{"TwoBanksOfTwoFiles",
                                 Both(Bank(0, 1, 3, true), Bank(1, 2, 14, true)),
                                 {"M1.tm 1 03|Bank1-1-03      |New name        ",
                                  "M2.tm 2 14|Bank2-2-14      |New name        "}},
                      PlacesCase{
                          "TwoSoundsOfOneBank",
                          {{0, KnownRecordPosition(1, 3, 2)}, {0, KnownRecordPosition(1, 3, 5)}},
                          {"M1.tm 1 03 2|Snd1-1-03-2     |New name        ",
                           "M1.tm 1 03 5|Snd1-1-03-5     |New name        "}}),
    [](const ::testing::TestParamInfo<PlacesCase>& c) { return c.param.label; });

}  // namespace
}  // namespace velmorant
