/*
 * Checks how a typed entry becomes a single sound's file name.
 */
#include "store/record_file.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

TEST(SingleSoundFileName, CutToEightThenTheExtension) {
  // The cut comes before the extension test: PIANO1.SND shrinks to PIANO1.S and so gets .SND
  // added.
  const struct {
    const char* entry;
    const char* name;
  } cases[] = {{"MYSOUND", "MYSOUND.SND"},     {"pad.snd", "pad.snd"},         {"", ".SND"},
               {"LONGERNAME", "LONGERNA.SND"}, {"PIANO1.SND", "PIANO1.S.SND"}, {"x.Snd", "x.Snd"}};
  for (const auto& c : cases) EXPECT_EQ(SingleSoundFileName(c.entry), c.name) << c.entry;
}

}  // namespace
}  // namespace velmorant
