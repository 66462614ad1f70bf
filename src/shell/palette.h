#pragma once
// The colour pairs and the tones of the program. Every screen draws in these pairs (foreground
// on background, text-mode colour numbers) and every signal of the speaker is one of these
// tones, sounded with PlayTone for one tick of the system clock.

#include "platform/console.h"
#include "platform/text_screen.h"

namespace velmorant {

namespace colour {
inline constexpr ColourPair kPlain{7, 0};              // plain text: dialogs, lists, the frame
inline constexpr ColourPair kTitle{0, 7};              // the title line and the key-help line
inline constexpr ColourPair kMessage{3, 0};            // the message area
inline constexpr ColourPair kField{7, 1};              // an input field
inline constexpr ColourPair kFieldCursor{7, 4};        // the field's cursor, overwriting
inline constexpr ColourPair kFieldInsertCursor{4, 2};  // the field's cursor, inserting
inline constexpr ColourPair kCurrent{0, 4};            // the current bank and sound
inline constexpr ColourPair kOrigin{7, 9};             // the copy buffer's origin in the list
inline constexpr ColourPair kBufferLine{4, 0};         // the copy-buffer line
inline constexpr ColourPair kLockNotice{9, 0};         // the lock notice on that line
inline constexpr ColourPair kErrorNotice{4, 0};        // the error screen's notice
inline constexpr ColourPair kErrorNumbers{5, 0};       // the failure code and its location
inline constexpr ColourPair kErrorMessage{6, 0};       // the failure's message
}  // namespace colour

// How a pair is shown without colours, so that nothing the colours tell is lost: the title
// line, input fields and the current bank and sound reverse (the current ones bold too), the
// copy buffer's origin underlined and bold, the field's cursor as a gap in its field (bold
// when overwriting, underlined and bold when inserting), bright text bold.
inline CellStyle MonochromeStyleOf(int fg, int bg) {
  const auto is = [fg, bg](ColourPair pair) { return pair.fg == fg && pair.bg == bg; };
  if (is(colour::kCurrent)) return {.reverse = true, .bold = true};
  if (is(colour::kOrigin)) return {.bold = true, .underline = true};
  if (is(colour::kFieldCursor)) return {.bold = true};
  if (is(colour::kFieldInsertCursor)) return {.bold = true, .underline = true};
  return {.reverse = (bg & 7) != 0, .bold = fg >= 8};
}

// Frequencies in Hz.
namespace tone {
inline constexpr int kFinished = 1000;  // a file operation, transfer, search or comparison done
inline constexpr int kNotice = 1000;    // the insert key in a field; a memo number in use
inline constexpr int kBookmark = 2000;  // a bookmark stored
inline constexpr int kLock = 2000;      // the lock key
}  // namespace tone

}  // namespace velmorant
