/*
 * Draws the frame, message and help screens and runs two kinds of input: EditField for a
 * fixed-length field and PromptLine for an entry typed at the cursor. Output goes into the shared
 * TextScreen, and keys come from the console. EditField leaves the editing rules to EditFieldKey
 * and draws the result; PromptNumber repeats PromptLine until ParseNumber accepts the text.
 * TitleBar, MessageLine and EditField return with the plain colour set, because later writes use
 * whatever colour is current.
 */
#include "shell/screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/devices/clock.h"
#include "platform/failure.h"
#include "shell/field_editor.h"
#include "shell/palette.h"

namespace velmorant {

namespace {

constexpr std::string_view kProgramLabel = " Velmorant 1.0";

void Fill(TextScreen& s, char ch, int count) {
  // count must not be negative: the cast would turn it into a huge length.
  s.Write(std::string(static_cast<std::size_t>(count), ch));
}

}  // namespace

std::string TitleLine(std::string_view title, const Date& date) {
  std::string padded;
  if (title.size() > 17) {
    padded = std::string(title.substr(0, 17));
  } else {
    // Centring in 17 columns: "Help" gets 6 blanks on each side and comes to 16; a title of odd
    // length fills all 17.
    std::string pad((17 - title.size()) / 2, ' ');
    padded = pad + std::string(title) + pad;
  }
  std::string line(kProgramLabel);
  line.resize(42, ' ');
  line += kBoxVertical;
  line += ' ';
  line += padded;
  line += " ";
  line += kBoxVertical;
  line += "  Date:";
  char dateText[32];
  std::snprintf(dateText, sizeof dateText, "%02d.%02d.%04d", date.day % 100, date.month % 100,
                date.year % 10000);
  line += dateText;
  line += ' ';
  // With a ten-character date the parts come to 80 for a 16-wide title and 81 for a 17-wide one,
  // where the cut takes just the final blank.
  if (line.size() > 80) line.resize(80);
  return line;
}

void TitleBar(Platform& p, std::string_view title, std::string_view keyHelp,
              std::string_view status) {
  // Rewrites rows 1 to 24 and leaves row 25 as it was. The bars are blanked to full width first,
  // because the text written over them may be shorter.
  TextScreen& s = p.Screen();
  s.SetColour(colour::kTitle);
  s.Locate(1, 1);
  Fill(s, ' ', 80);
  s.SetColour(colour::kPlain);
  for (int row = 2; row <= 21; ++row) {
    s.Locate(row, 1);
    if (row == 20) {
      s.Write(std::string(1, kBoxTeeRight) + std::string(78, kBoxHorizontal) +
              std::string(1, kBoxTeeLeft));
    } else {
      s.Write(std::string(1, kBoxVertical) + std::string(78, ' ') + std::string(1, kBoxVertical));
    }
  }
  s.SetColour(colour::kTitle);
  s.Locate(22, 1);
  Fill(s, ' ', 80);
  s.Locate(1, 1);
  s.Write(TitleLine(title, p.clock.Today()));
  s.Locate(22, 1);
  s.Write(keyHelp.substr(0, 80));
  s.SetColour(colour::kPlain);
  s.Locate(23, 1);
  Fill(s, ' ', 80);
  s.Locate(23, 1);
  s.Write(status.substr(0, 80));
  s.Locate(24, 1);
  Fill(s, ' ', 80);
  s.SetColour(colour::kPlain);
}

void MessageLine(Platform& p, std::string_view text) {
  TextScreen& s = p.Screen();
  s.SetColour(colour::kMessage);
  s.Locate(23, 1);
  // Covers row 23 and all but the last column of row 24, so an earlier message that wrapped is
  // cleared as well.
  s.Write(std::string(159, ' '));
  s.Locate(23, 1);
  s.Write(text);
  s.SetColour(colour::kPlain);
}

KeyName ReadKey(Platform& p) {
  return KeyNameOf(p.console.NextKey());
}

namespace {

// The field's text in the field colour, which also takes the cursor mark away.
void DrawField(TextScreen& s, int row, int column, const FieldState& field) {
  s.SetColour(colour::kField);
  s.Locate(row, column);
  s.Write(field.text);
}

// The cursor mark: the character under the cursor in the colour of the mode. It is the only
// cursor on the screen while a field is edited.
void DrawFieldCursor(TextScreen& s, int row, int column, const FieldState& field) {
  if (field.text.empty()) return;
  const auto ch =
      static_cast<std::uint8_t>(field.text[static_cast<std::size_t>(field.position - 1)]);
  s.Put(row, column + field.position - 1, ch,
        field.insertMode ? colour::kFieldInsertCursor : colour::kFieldCursor);
}

}  // namespace

KeyName EditField(Platform& p, int row, int column, std::string& text,
                  std::string_view endCharacters) {
  TextScreen& s = p.Screen();
  FieldState field = StartField(text);
  DrawField(s, row, column, field);
  while (true) {
    DrawFieldCursor(s, row, column, field);
    const Key key = p.console.NextKeyOrPaste();
    // End characters are tested before the editor sees them, so the one that ends the edit is not
    // typed into the text.
    if (!key.paste && key.ch != 0 &&
        endCharacters.find(static_cast<char>(key.ch)) != std::string_view::npos) {
      DrawField(s, row, column, field);
      s.SetColour(colour::kPlain);
      return KeyNameOf(key);
    }
    // A copy is passed, because the old mode is still needed to tell whether this key switched it.
    FieldStep step = EditFieldKey(field, key);
    const bool modeSwitched = step.state.insertMode != field.insertMode;
    field = std::move(step.state);
    // The caller's text holds every change, whatever ends the edit (or the input).
    text = field.text;
    DrawField(s, row, column, field);
    if (step.ended) {
      s.SetColour(colour::kPlain);
      return *step.ended;
    }
    if (modeSwitched) PlayTone(p, tone::kNotice);
  }
}

std::string FormatNumber(long long n) {
  return NumberText(n) + " ";
}

std::string NumberText(long long n) {
  // A blank takes the place of the minus sign: 7 gives " 7" and -7 gives "-7".
  if (n < 0) return "-" + std::to_string(-n);
  return " " + std::to_string(n);
}

void ShowHelp(Platform& p, HelpText lines) {
  TextScreen& s = p.Screen();
  // The copy also holds the cursor, its visibility and the colours, so assigning it back undoes
  // everything done here, even when the key read throws.
  const TextScreen before = s;
  TitleBar(p, "Help", " Any key=Back", "");
  int row = 3;
  for (std::string_view line : lines) {
    if (row > 19) break;  // inside the frame, above the separator
    s.Locate(row++, 3);
    // 76 characters from column 3 end at column 78, clear of the frame.
    s.Write(line.substr(0, kScreenColumns - 4));
  }
  s.ShowCursor(false);
  try {
    (void)ReadKey(p);
  } catch (...) {
    s = before;
    throw;
  }
  s = before;
}

std::string EndEntry(std::string_view prompt) {
  // The first marker found decides. A prompt with none gives an empty string, and PromptLine then
  // ignores Escape.
  if (prompt.find("0=End") != std::string_view::npos) return "0";
  if (prompt.find("E=End") != std::string_view::npos) return "E";
  if (prompt.find("(y/n)") != std::string_view::npos) return "n";
  return {};
}

namespace {

// The help of a line prompt: the dialog's own lines, then the prompt and its ways out.
void ShowPromptHelp(Platform& p, std::string_view prompt, HelpText help) {
  std::vector<std::string> lines(help.begin(), help.end());
  if (!lines.empty()) lines.emplace_back();
  lines.emplace_back("The prompt: " + std::string(prompt));
  lines.emplace_back("Type the entry and press ENTER; BACKSPACE deletes the last character.");
  const std::string end = EndEntry(prompt);
  if (!end.empty()) {
    const bool question = end == "n";
    lines.emplace_back(question ? "y and ENTER: yes.  n and ENTER, or ESC: no."
                                : end + " and ENTER, or ESC: end without a choice.");
  }
  if (prompt.find("D=Disk") != std::string_view::npos)
    lines.emplace_back("D and ENTER: list the files of drive A, then ask again.");
  lines.emplace_back(end == "E" ? "F1, or ? before anything is typed: this help."
                                : "F1 or ?: this help.");
  // The views point into the strings, so they are taken after the last line is added; growing the
  // vector later could leave them dangling.
  std::vector<std::string_view> views(lines.begin(), lines.end());
  ShowHelp(p, views);
}

// F1 always, and `?` too, but inside a file name (the prompts ended by E) once something is
// typed: there it stands for a character the locale cannot show, as a listing shows it.
bool IsHelpKey(const Key& key, std::string_view prompt, const std::string& line) {
  if (key.paste) return false;
  if (key.ch == 0 && key.scan == scan::kF1) return true;
  return key.ch == '?' && (line.empty() || EndEntry(prompt) != "E");
}

}  // namespace

std::string PromptLine(Platform& p, std::string_view prompt, HelpText help) {
  TextScreen& s = p.Screen();
  s.SetColour(colour::kPlain);
  s.Write(prompt);
  s.Write("? ");
  std::string line;
  s.ShowCursor(true);
  while (true) {
    Key key;
    try {
      key = p.console.NextKeyOrPaste();
    } catch (...) {
      s.ShowCursor(false);
      throw;
    }
    if (key.paste) {
      // Pasted text is typed into the line; it holds no line end, so it never ends the entry.
      std::string_view pasted = key.text;
      // The inner min keeps the unsigned subtraction from wrapping; a full line leaves room for 0
      // characters.
      pasted = pasted.substr(0, kLongestEntry - std::min(line.size(), kLongestEntry));
      line += pasted;
      s.Write(pasted);
      continue;
    }
    if (key.ch == 13) break;
    if (key.ch == 27) {
      // Escape takes the prompt's own end entry in place of what was typed.
      std::string end = EndEntry(prompt);
      if (end.empty()) continue;
      // The end entry is returned but not drawn, so the screen keeps what was typed.
      line = std::move(end);
      break;
    }
    if (IsHelpKey(key, prompt, line)) {
      s.ShowCursor(false);
      ShowPromptHelp(p, prompt, help);
      s.ShowCursor(true);
      continue;
    }
    if (key.ch == 8) {
      if (line.empty()) continue;
      line.pop_back();
      int row = s.CursorRow(), col = s.CursorColumn();
      if (col > 1) {
        --col;
      } else if (row > 1) {
        --row;
        col = kScreenColumns;
      }
      s.Locate(row, col);
      s.Write(" ");
      s.Locate(row, col);
      continue;
    }
    // Other extended keys and control characters are ignored; bytes from 128 up are accepted as
    // text.
    if (key.ch == 0 || key.ch < 32 || key.ch == 127) continue;
    if (line.size() >= kLongestEntry) continue;
    line.push_back(static_cast<char>(key.ch));
    s.Write(std::string(1, static_cast<char>(key.ch)));
  }
  s.ShowCursor(false);
  s.NewLine();
  return line;
}

// Checks the form by hand before calling strtod, so spellings that strtod alone would take, such
// as "inf" or "0x10", are refused. Blanks around the number are allowed, an empty entry counts as
// 0, and value is set only on success.
bool ParseNumber(std::string_view text, double& value) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) {
    value = 0;
    return true;
  }
  std::size_t e = text.find_last_not_of(' ');
  std::string t(text.substr(b, e - b + 1));
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // "5." and ".5" pass with one digit; "." and "-" do not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j, ++expDigits;
    // "1e" is refused; "1e5" moves i past the exponent to the end.
    if (expDigits == 0) return false;
    i = j;
  }
  if (i != t.size()) return false;
  value = std::strtod(t.c_str(), nullptr);
  return true;  // an infinite value is refused as an overflow by the caller
}

double PromptNumber(Platform& p, std::string_view prompt, HelpText help) {
  while (true) {
    std::string line = PromptLine(p, prompt, help);
    double value = 0;
    if (!ParseNumber(line, value)) {
      p.Screen().PrintLine("Korrigieren Sie die Eingabe");
      continue;
    }
    // A number out of range throws instead of asking again. Fractions pass unrounded: 32767.4 is
    // returned, 32767.5 throws.
    if (!(value < 32767.5 && value > -32768.5)) throw Failure(code::kOverflow);
    return value;
  }
}

// The key that WaitKey may return is discarded.
void Pause(Platform& p, int seconds) {
  (void)p.console.WaitKey(seconds * 1000);
}

void PlayTone(Platform& p, int frequency) {
  p.console.Tone(frequency, 1);
}

}  // namespace velmorant
