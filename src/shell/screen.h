#pragma once
// The screen and keyboard routines every dialog uses, and the prompts of the dialogs.

#include <climits>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/platform.h"
#include "shell/key_name.h"

namespace velmorant {

struct Date;

// Code-page-850 bytes of the frame.
inline constexpr char kBoxVertical = '\xb3';    // │ 179
inline constexpr char kBoxTeeRight = '\xc3';    // ├ 195
inline constexpr char kBoxHorizontal = '\xc4';  // ─ 196
inline constexpr char kBoxTeeLeft = '\xb4';     // ┤ 180

// Paints rows 1 to 24: title line, frame, key-help line, status line. Leaves 7 on 0.
void TitleBar(Platform& p, std::string_view title, std::string_view keyHelp,
              std::string_view status);
// The title line of row 1 for a title and a date.
std::string TitleLine(std::string_view title, const Date& date);
// Clears the message area (row 23 and row 24 up to column 79) and writes the text there in
// 3 on 0. Leaves 7 on 0.
void MessageLine(Platform& p, std::string_view text);
// Waits for one key and returns its name (see key_name.h).
KeyName ReadKey(Platform& p);
// Edits `text` in place in a field at row, column; returns the name of the key that ended the
// edit: Escape, Enter, Up, Down, Page Up, Page Down or F1 to F10, or one of `endCharacters`
// typed (not pasted), which then is not put into the text.
KeyName EditField(Platform& p, int row, int column, std::string& text,
                  std::string_view endCharacters = {});

// Numbers as the screen, the printer and setup files write them: " 3 ", "-3 ".
std::string FormatNumber(long long n);
// A number joined to other text: the leading blank and no trailing blank (" 5").
std::string NumberText(long long n);

// The longest line a prompt reads: the longest path the system takes (PATH_MAX without its
// terminating NUL), and never less than 4,095 bytes. Keys typed beyond it are dropped, so a
// name is never cut to another name by the prompt; one the system refuses as too long ends
// on 64 when it is opened.
inline constexpr std::size_t kLongestEntry = PATH_MAX - 1 > 4095 ? PATH_MAX - 1 : 4095;

// A few lines that say what a dialog asks; the help screen shows them.
using HelpText = std::span<const std::string_view>;

// Shows a help screen: the title line "Help", the lines from row 3 on, and waits for one key,
// which only closes it. The screen is given back as it was.
void ShowHelp(Platform& p, HelpText lines);

// The entry a prompt offers to end it, as its text says: "0" for "0=End", "E" for "E=End",
// "n" for a "(y/n)" question; empty when it offers none.
std::string EndEntry(std::string_view prompt);

// Prints the prompt followed by "? " and reads a line with echo and Backspace up to Enter,
// up to kLongestEntry bytes; the cursor then stands at the start of the next line.
// Escape ends the line as if the prompt's end entry (EndEntry) had been typed; a prompt that
// offers none ignores it. F1 or a typed "?" shows the prompt's help (`help`, then the prompt
// and how to end it) and comes back to the line as it was; a pasted "?" is text.
std::string PromptLine(Platform& p, std::string_view prompt, HelpText help = {});
// A numeric prompt: text that is not a number gives "Korrigieren Sie die Eingabe" and the
// prompt again; an empty entry is 0; a number too large for a 16-bit signed whole number
// raises 6 "Überlauf". Fractions are returned as they were typed, for the caller to refuse.
double PromptNumber(Platform& p, std::string_view prompt, HelpText help = {});
// Whether a line of text is a number as the numeric prompt reads it; sets `value` if so.
bool ParseNumber(std::string_view text, double& value);

// Waits the given seconds or until a key is pressed; the key is taken and not handled.
void Pause(Platform& p, int seconds);
// Sounds a tone (one of shell/palette.h) for one tick of the 18.2 Hz system clock.
void PlayTone(Platform& p, int frequency);

}  // namespace velmorant
