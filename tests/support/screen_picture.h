#pragma once
// The whole 80 x 25 screen as one readable expectation, text and colours together:
//
//   25 rows of text, each cell's byte as the glyph the terminal shows for it (code page 850 in
//   UTF-8), trailing blanks left off; bytes that would be invisible in a source file show as
//   stand-ins: 0 as "␀", 240 (soft hyphen) as "‐", 255 (no-break space) as "⍽";
//   a legend line, "colours: .=7/0 T=0/7 c=7/4", naming a letter for each colour pair
//   (foreground/background) the picture uses;
//   25 rows of 80 letters, one per cell, each the letter of the cell's colour pair ("?" for a
//   pair the legend does not name).
//
// A picture may start and end with a line break, so that it can be written as a raw string
// literal whose rows line up in the source.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace velmorant::testing {

// The picture of the screen with the colour letters of the legend line.
std::string ScreenPicture(const TextScreen& screen, std::string_view legendLine);

// Whether the screen is exactly the picture (its legend line gives the colour letters). On a
// difference the message shows every row that differs, expected above actual, and then the
// picture of the whole screen as it is.
::testing::AssertionResult ShowsPicture(const TextScreen& screen, std::string_view picture);

}  // namespace velmorant::testing
