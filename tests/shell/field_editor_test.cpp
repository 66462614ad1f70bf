/*
 * Feeds single keys and pastes to EditFieldKey and compares the whole resulting state: text,
 * cursor position and insert mode. The editor keeps nothing between calls that these tests depend
 * on; a state goes in, and a new state comes out together with the name of the key that ended the
 * edit, if one did. The text keeps its length through every step, with blanks filling up what is
 * deleted, and positions count from 1.
 */
#include "shell/field_editor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmorant {

// GoogleTest finds this printer through the namespace of its argument, so it has to stay outside
// the unnamed namespace below; inside it, failures would no longer print the state this way.
void PrintTo(const FieldState& f, std::ostream* os) {
  *os << "\"" << f.text << "\" at " << f.position << (f.insertMode ? " inserting" : "");
}

namespace {

// Backspace and Tab arrive as character codes, the other editing keys as extended scan codes. The
// editor must therefore pick 8 and 9 out before it treats a character as text.
const Key kBackspace = Key::Char(8);
const Key kTab = Key::Char(9);
const Key kDelete = Key::Extended(scan::kDelete);
const Key kLeft = Key::Extended(scan::kLeft);
const Key kRight = Key::Extended(scan::kRight);
const Key kHome = Key::Extended(scan::kHome);
const Key kEnd = Key::Extended(scan::kEnd);
const Key kInsert = Key::Extended(scan::kInsert);

FieldState At(std::string text, int position, bool insertMode = false) {
  return FieldState{std::move(text), position, insertMode};
}

// One step of the editor; the description is printed when the step fails, since the loops do not
// name the case otherwise.
struct StepCase {
  const char* what;
  FieldState before;
  Key key;
  FieldState after;
};

// One key at a time, at the edges of the field and in both modes.
TEST(FieldEditor, OneKeyAtATime) {
  // In insert mode X typed at 2 of "abcd" moves b and c right and drops d, giving "aXbc" with the
  // cursor on 3. At position 4 nothing is left to push, so X replaces d. Backspace at 3 removes b,
  // the character before the cursor, and a blank comes in at the end. Delete on the last position
  // changes nothing, so d stays.
  const StepCase cases[] = {
      {"overwrite moves on", At("abcd", 2), Key::Char('X'), At("aXcd", 3)},
      {"overwrite at the last position stays there", At("abcd", 4), Key::Char('X'), At("abcX", 4)},
      {"insert pushes the rest right, the last is lost", At("abcd", 2, true), Key::Char('X'),
       At("aXbc", 3, true)},
      {"insert before the last position", At("abcd", 3, true), Key::Char('X'), At("abXc", 4, true)},
      {"insert at the last position overwrites it and stays", At("abcd", 4, true), Key::Char('X'),
       At("abcX", 4, true)},
      {"backspace closes up behind the cursor", At("abcd", 3), kBackspace, At("acd ", 2)},
      {"backspace at the first position", At("abcd", 1), kBackspace, At("abcd", 1)},
      {"delete closes up under the cursor", At("abcd", 2), kDelete, At("acd ", 2)},
      {"delete at the last position", At("abcd", 4), kDelete, At("abcd", 4)},
      {"tab blanks and goes home, the mode stays", At("abcd", 3, true), kTab, At("    ", 1, true)},
      {"left at the first position", At("abcd", 1), kLeft, At("abcd", 1)},
      {"left", At("abcd", 3), kLeft, At("abcd", 2)},
      {"right at the last position", At("abcd", 4), kRight, At("abcd", 4)},
      {"right", At("abcd", 3), kRight, At("abcd", 4)},
      {"home", At("abcd", 3), kHome, At("abcd", 1)},
      {"end", At("abcd", 2), kEnd, At("abcd", 4)},
      {"insert key switches on", At("abcd", 2), kInsert, At("abcd", 2, true)},
      {"insert key switches off", At("abcd", 2, true), kInsert, At("abcd", 2)},
      {"another extended key", At("abcd", 2), Key::Extended(scan::kF10 + 1), At("abcd", 2)},
      {"a one-character field takes every character", At("a", 1, true), Key::Char('b'),
       At("b", 1, true)},
      {"an empty field ignores typing", At("", 1), Key::Char('x'), At("", 1)},
      {"an empty field ignores the insert key", At("", 1), kInsert, At("", 1)},
      {"code-page-850 bytes are characters", At("ab", 1), Key::Char(0x81),
       At("\x81"
          "b",
          2)},
  };
  for (const StepCase& c : cases) {
    const FieldStep step = EditFieldKey(c.before, c.key);
    EXPECT_EQ(step.state, c.after) << c.what;
    // An empty ended means that the edit goes on; even keys without any effect must leave it
    // empty.
    EXPECT_EQ(step.ended, std::nullopt) << c.what;
  }
}

// A paste types its characters one after the other, as typed keys would, and never ends the
// edit, whatever it holds.
TEST(FieldEditor, APasteTypesItsCharacters) {
  // "123" pasted at 3 of "abcd" puts 1 on position 3 and 2 on position 4, where 3 then replaces
  // it: "ab13". Control characters are dropped instead of acting as keys; otherwise the \r would
  // end the edit and the \t would blank the field.
  const StepCase cases[] = {
      {"overwrites from the cursor", At("abcd", 2), Key::Paste("XY"), At("aXYd", 4)},
      {"inserts in insert mode", At("abcd", 1, true), Key::Paste("XY"), At("XYab", 3, true)},
      {"past the end the last character stays last", At("abcd", 3), Key::Paste("123"),
       At("ab13", 4)},
      {"names of ending keys are only text", At("abcd", 1), Key::Paste("RET"), At("RETd", 4)},
      {"control characters are skipped", At("abcd", 1), Key::Paste("\rX\x1b\x7fY\t\b"),
       At("XYcd", 3)},
      {"code-page-850 bytes are characters", At("    ", 1), Key::Paste("\x84\xf5"),
       At("\x84\xf5  ", 3)},
      {"an empty paste", At("abcd", 2, true), Key::Paste(""), At("abcd", 2, true)},
      {"an empty field ignores a paste", At("", 1), Key::Paste("x"), At("", 1)},
  };
  for (const StepCase& c : cases) {
    const FieldStep step = EditFieldKey(c.before, c.key);
    EXPECT_EQ(step.state, c.after) << c.what;
    // This matters most for the paste "RET", which has the same spelling as the name of an ending
    // key.
    EXPECT_EQ(step.ended, std::nullopt) << c.what;
  }
}

TEST(FieldEditor, EndingKeysEndWithTheirNameAndChangeNothing) {
  // Function keys are named by their scan code less 58, so 63 gives F5 and 68 gives F10.
  const std::vector<std::pair<Key, std::string>> endings = {
      {Key::Char(27), "ESC"},
      {Key::Char(13), "RET"},
      {Key::Extended(scan::kUp), "UP"},
      {Key::Extended(scan::kDown), "DN"},
      {Key::Extended(scan::kPageUp), "PGUP"},
      {Key::Extended(scan::kPageDown), "PGDN"},
      {Key::Extended(59), "F1"},
      {Key::Extended(63), "F5"},
      {Key::Extended(68), "F10"},
  };
  // The empty field is included because it ignores typing but must still be possible to leave.
  for (const FieldState& before : {At("abcd", 3, true), At("", 1)}) {
    for (const auto& [key, name] : endings) {
      const FieldStep step = EditFieldKey(before, key);
      EXPECT_EQ(step.ended, name);
      // ESC hands back the edited text like any other ending key, so a caller that wants to
      // discard it must keep the old text itself.
      EXPECT_EQ(step.state, before) << name;
    }
  }
  // The length is given because the string starts with a zero byte; without it the string would
  // come out empty.
  EXPECT_FALSE(EndsFieldEdit(std::string("\0K", 2)));
  EXPECT_FALSE(EndsFieldEdit("r"));
}

TEST(FieldEditor, StartsOnTheFirstPositionOverwriting) {
  EXPECT_EQ(StartField("abcd"), At("abcd", 1));
}

}  // namespace
}  // namespace velmorant
