#include "store/position.h"

#include <gtest/gtest.h>

#include "support/test_program.h"

namespace velmorant {
namespace {

TEST(Position, SoundAtIsTheInverseOfSoundIndexOverAWholeMemo) {
  for (int index = 1; index <= 256; ++index) {
    const Position at = SoundAt(4, index);
    EXPECT_EQ(at.memo, 4);
    EXPECT_TRUE(at.IsOneSound()) << at;
    EXPECT_EQ(SoundIndex(at), index) << at;
  }
  EXPECT_EQ(SoundAt(1, 1), (Position{1, 1, 1, 1}));
  EXPECT_EQ(SoundAt(1, 9), (Position{1, 1, 2, 1}));
  EXPECT_EQ(SoundAt(2, 128), (Position{2, 1, 16, 8}));
  EXPECT_EQ(SoundAt(2, 129), (Position{2, 2, 1, 1}));
  EXPECT_EQ(SoundAt(3, 256), (Position{3, 2, 16, 8}));
}

// The questions at the edges of every range; a setup file may bring any numbers.
TEST(Position, QuestionsAtTheEdgesOfTheRanges) {
  const struct {
    Position at;
    bool set, oneSound, soundOfMemo, showable;
  } cases[] = {
      {{0, 0, 0, 0}, false, false, false, false},  // an empty bookmark slot
      {{1, 1, 1, 0}, false, false, false, false},  // sound 0: nothing held
      {{0, 1, 1, 1}, true, true, true, true},      // memo 0 shows empty lists
      {{10, 2, 16, 8}, true, true, true, true},    // the last sound of the last memo
      {{11, 1, 1, 1}, true, true, false, false},   // beyond the memo tables
      {{-1, 1, 1, 1}, true, true, false, false},
      {{1, 3, 1, 1}, true, false, false, false},   // user 3
      {{1, 1, 17, 1}, true, false, false, false},  // bank 17
      {{1, 1, 1, 9}, true, false, false, false},   // sound 9
      {{1, 2, 16, kWholeBank}, true, false, false, true},
      {{1, 1, 0, kWholeBank}, true, false, false, false},
      {{1, 1, 1, 98}, true, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.at.IsSet(), c.set) << c.at;
    EXPECT_EQ(c.at.IsOneSound(), c.oneSound) << c.at;
    EXPECT_EQ(c.at.IsSoundOfMemo(), c.soundOfMemo) << c.at;
    EXPECT_EQ(c.at.IsShowable(), c.showable) << c.at;
  }
}

}  // namespace
}  // namespace velmorant
