/*
 * Checks how keys move the edit cursor and, when the copy buffer is locked, its origin along with
 * it. The table of cases sends keys through the full dispatch and compares both positions at the
 * end; a second, smaller table calls AdvanceCursor directly. The two differ in their edges: keys
 * wrap inside the bank or user, while AdvanceCursor carries over into the next bank, user or memo.
 */
#include "editor/navigation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "editor/dispatch.h"
#include "editor/editor_fixture.h"

namespace velmorant {
namespace {

using testing::TestProgram;

constexpr int W = kWholeBank;
// Stands for a copy buffer without an origin, both as a starting state and as an expected result.
constexpr Position kEmpty{0, 0, 0, 0};

struct NavigationCase {
  // Also becomes the test's name, so it must stay unique once other characters than letters and
  // digits are replaced; two cases differ only in "m" and "M".
  const char* what;
  // With 0 memos loaded, m and M move between memos 0 and 1. With 3 they go round 1 to 3, and M
  // from memo 0 gives 3.
  int memoCount;
  Position cursor;
  bool locked;
  // With the lock on, sound, bank and user steps move the origin too, wrapping by its own numbers:
  // DN twice takes a cursor at sound 7 to 1 and an origin at 3 to 5. Its memo never follows. A
  // step off the whole-bank mark moves the cursor alone.
  Position origin;
  std::vector<std::string> keys;
  Position expectedCursor;
  Position expectedOrigin;
};

// Keys go through the whole dispatch, as the edit screen hands them over.
const NavigationCase kCases[] = {
    {"DN at sound 8 wraps in the bank",
     3,
     {1, 1, 5, 8},
     false,
     kEmpty,
     {"DN"},
     {1, 1, 5, 1},
     kEmpty},
    {"UP at sound 1 wraps in the bank",
     3,
     {1, 1, 5, 1},
     false,
     kEmpty,
     {"UP"},
     {1, 1, 5, 8},
     kEmpty},
    {"DN and UP in the middle",
     3,
     {1, 2, 7, 4},
     false,
     kEmpty,
     {"DN", "DN", "UP"},
     {1, 2, 7, 5},
     kEmpty},
    {"PGDN at bank 16 wraps in the user",
     3,
     {1, 2, 16, 4},
     false,
     kEmpty,
     {"PGDN"},
     {1, 2, 1, 4},
     kEmpty},
    {"PGUP at bank 1 wraps in the user",
     3,
     {1, 2, 1, 4},
     false,
     kEmpty,
     {"PGUP"},
     {1, 2, 16, 4},
     kEmpty},
    {"U and u toggle the user",
     3,
     {1, 1, 3, 3},
     false,
     kEmpty,
     {"U", "U", "u"},
     {1, 2, 3, 3},
     kEmpty},
    {"m from the last memo", 3, {3, 2, 7, 6}, false, kEmpty, {"m"}, {1, 2, 7, 6}, kEmpty},
    {"M from the first memo", 3, {1, 2, 7, 6}, false, kEmpty, {"M"}, {3, 2, 7, 6}, kEmpty},
    {"m and M in between", 3, {1, 1, 1, 1}, false, kEmpty, {"m", "m", "M"}, {2, 1, 1, 1}, kEmpty},
    {"M from memo 0 with memos loaded",
     3,
     {0, 1, 1, 1},
     false,
     kEmpty,
     {"M"},
     {3, 1, 1, 1},
     kEmpty},
    {"nothing loaded: m from 0", 0, {0, 1, 1, 1}, false, kEmpty, {"m"}, {1, 1, 1, 1}, kEmpty},
    {"nothing loaded: m from 1", 0, {1, 1, 1, 1}, false, kEmpty, {"m"}, {1, 1, 1, 1}, kEmpty},
    {"nothing loaded: M from 1", 0, {1, 1, 1, 1}, false, kEmpty, {"M"}, {0, 1, 1, 1}, kEmpty},
    {"unlocked: the origin stays",
     3,
     {1, 1, 3, 3},
     false,
     {1, 1, 3, 3},
     {"DN", "PGDN", "U", "UP", "PGUP"},
     {1, 2, 3, 3},
     {1, 1, 3, 3}},
    {"locked DN: origin 8 wraps to 1",
     3,
     {1, 1, 5, 3},
     true,
     {2, 1, 12, 8},
     {"DN"},
     {1, 1, 5, 4},
     {2, 1, 12, 1}},
    {"locked DN DN: cursor 7 to 1, origin 3 to 5",
     3,
     {2, 1, 1, 7},
     true,
     {1, 1, 1, 3},
     {"DN", "DN"},
     {2, 1, 1, 1},
     {1, 1, 1, 5}},
    {"locked UP: origin 1 wraps to 8",
     3,
     {2, 1, 1, 4},
     true,
     {1, 1, 1, 1},
     {"UP"},
     {2, 1, 1, 3},
     {1, 1, 1, 8}},
    {"locked U: both users toggle",
     3,
     {1, 1, 4, 4},
     true,
     {1, 2, 9, 4},
     {"U"},
     {1, 2, 4, 4},
     {1, 1, 9, 4}},
    {"locked PGUP: origin bank 1 wraps to 16",
     3,
     {1, 1, 16, 1},
     true,
     {3, 2, 1, 6},
     {"PGUP"},
     {1, 1, 15, 1},
     {3, 2, 16, 6}},
    {"locked PGDN: origin bank 16 wraps to 1, no carry",
     3,
     {1, 1, 2, 1},
     true,
     {3, 2, 16, 8},
     {"PGDN", "DN"},
     {1, 1, 3, 2},
     {3, 2, 1, 1}},
    {"locked m and M: the origin stays",
     3,
     {1, 1, 2, 2},
     true,
     {1, 1, 2, 2},
     {"m", "M", "M"},
     {3, 1, 2, 2},
     {1, 1, 2, 2}},
    {"whole bank: UP gives 8, the origin stays",
     3,
     {1, 1, 3, W},
     true,
     {1, 1, 1, 4},
     {"UP"},
     {1, 1, 3, 8},
     {1, 1, 1, 4}},
    {"whole bank: DN gives 1, the origin stays",
     3,
     {1, 1, 3, W},
     true,
     {1, 1, 1, 4},
     {"DN"},
     {1, 1, 3, 1},
     {1, 1, 1, 4}},
    {"whole bank kept by PGDN, U and m",
     3,
     {1, 1, 3, W},
     true,
     {1, 1, 1, 4},
     {"PGDN", "U", "m", "PGUP"},
     {2, 2, 3, W},
     {1, 2, 1, 4}},
    {"locked with an empty buffer: no origin appears",
     3,
     {1, 1, 1, 1},
     true,
     kEmpty,
     {"DN", "PGDN", "U", "UP", "PGUP"},
     {1, 2, 1, 1},
     kEmpty},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NavigationCase. Without it, a failing case would be shown as raw bytes.
void PrintTo(const NavigationCase& c, std::ostream* out) {
  *out << c.what;
}

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, MovesCursorAndLockedOrigin) {
  const NavigationCase& c = GetParam();
  TestProgram t;
  testing::PutMemos(t, c.memoCount);
  t.state.editor.MoveTo(c.cursor);
  // An unset origin is not handed over, so those cases run on the buffer as a new program has it.
  if (c.origin.IsSet()) t.state.copyBuffer.TakeOrigin(c.origin, "Buffered name   ", "M1.tm");
  t.state.copyBuffer.locked = c.locked;
  // Stops at the first key the dispatch answers with false, as the positions would mean nothing
  // after that.
  for (const std::string& key : c.keys) ASSERT_TRUE(HandleEditKey(t.program, key)) << key;
  EXPECT_EQ(testing::Cursor(t.state), c.expectedCursor);
  EXPECT_EQ(t.state.copyBuffer.origin, c.expectedOrigin);
  EXPECT_EQ(t.state.copyBuffer.locked, c.locked);
  // Moving is silent, even where a position wraps.
  EXPECT_TRUE(t.console.Sounds().empty());
}

// GoogleTest accepts only letters, digits and underscores here, so "DN at sound 8 wraps in the
// bank" becomes DN_at_sound_8_wraps_in_the_bank.
std::string CaseName(const ::testing::TestParamInfo<NavigationCase>& param) {
  std::string name;
  for (char ch : std::string(param.param.what))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, Navigation, ::testing::ValuesIn(kCases), CaseName);

struct AdvanceCase {
  int memoCount;
  Position from;
  Position to;
};

// Sound 8 of bank 16 of user 2 carries into the next memo only if there is one: with 3 memos, memo
// 1 goes on to 2, but memo 3 starts again at its own first sound. Memos 0 and 7 stay put likewise.
// The whole-bank mark counts as the end of its bank, so bank 4 leads to sound 1 of bank 5.
TEST(AdvanceCursor, CarriesIntoBankUserAndMemo) {
  const AdvanceCase cases[] = {
      {3, {1, 1, 4, 3}, {1, 1, 4, 4}},  {3, {1, 1, 1, 8}, {1, 1, 2, 1}},
      {3, {1, 1, 16, 8}, {1, 2, 1, 1}}, {3, {1, 2, 16, 8}, {2, 1, 1, 1}},
      {3, {3, 2, 16, 8}, {3, 1, 1, 1}}, {0, {0, 2, 16, 8}, {0, 1, 1, 1}},
      {3, {7, 2, 16, 8}, {7, 1, 1, 1}}, {3, {1, 1, 4, W}, {1, 1, 5, 1}},
  };
  for (const AdvanceCase& c : cases) {
    TestProgram t;
    // Setting the count is enough here; no memory files are put in place for these cases.
    t.state.memoTable.memoCount = c.memoCount;
    t.state.editor.MoveTo(c.from);
    AdvanceCursor(t.program);
    // The start position is printed on failure, since these cases have no label.
    EXPECT_EQ(testing::Cursor(t.state), c.to) << c.from;
  }
}

}  // namespace
}  // namespace velmorant
