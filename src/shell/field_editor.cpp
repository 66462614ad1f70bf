/*
 * Applies one key to a fixed-length text with its cursor and mode and returns the new state.
 * EditFieldKey first unfolds a paste into single characters, then tests for an ending key, and
 * only then edits. RemoveAt and InsertAt keep the length, so the cursor's limits stay valid.
 */
#include "shell/field_editor.h"

#include <utility>

namespace velmorant {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;

// The text changes under the cursor's index i (0-based); both keep the length.
void RemoveAt(std::string& text, std::size_t i) {
  // Removing index 1 of "ABCD" gives "ACD ".
  text.erase(i, 1);
  text.push_back(' ');
}

void InsertAt(std::string& text, std::size_t i, char c) {
  // Inserting X at index 1 of "ABCD" gives "AXBC"; the D is lost.
  text.insert(i, 1, c);
  text.pop_back();
}

}  // namespace

FieldState StartField(std::string text) {
  return FieldState{std::move(text), 1, false};
}

bool EndsFieldEdit(const KeyName& name) {
  return name == keyname::kEscape || name == keyname::kReturn || name == keyname::kUp ||
         name == keyname::kDown || name == keyname::kPageUp || name == keyname::kPageDown ||
         IsFunctionKey(name);
}

FieldStep EditFieldKey(FieldState field, const Key& key) {
  if (key.paste) {
    // Pasted text holds no control characters; one that a console let through is skipped.
    for (char c : key.text) {
      // The cast lets bytes from 128 up pass the test as characters. Tab is among those skipped,
      // as it would blank the field.
      const auto ch = static_cast<std::uint8_t>(c);
      if (ch >= 32 && ch != 127) field = EditFieldKey(std::move(field), Key::Char(ch)).state;
    }
    return {std::move(field), std::nullopt};
  }
  // Tested before the length, so an empty field can still be left; the index below needs at least
  // one character.
  if (KeyName name = KeyNameOf(key); EndsFieldEdit(name)) return {std::move(field), name};
  const int length = static_cast<int>(field.text.size());
  if (length == 0) return {std::move(field), std::nullopt};
  std::string& text = field.text;
  int& pos = field.position;
  const std::size_t i = static_cast<std::size_t>(pos - 1);
  if (key.ch == kBackspace) {
    if (pos > 1) {
      // i belongs to the position before the move: at position 3 of "ABCD" this removes B, and the
      // cursor ends at 2, on C.
      RemoveAt(text, i - 1);
      --pos;
    }
  } else if (key.ch == kTab) {
    text.assign(text.size(), ' ');
    pos = 1;
  } else if (key.ch != 0) {
    const char c = static_cast<char>(key.ch);
    if (field.insertMode && pos < length) {
      InsertAt(text, i, c);
    } else {
      text[i] = c;
    }
    if (pos < length) ++pos;
  } else {
    switch (key.scan) {
      case scan::kDelete:
        if (pos < length) RemoveAt(text, i);
        break;
      case scan::kLeft:
        if (pos > 1) --pos;
        break;
      case scan::kRight:
        if (pos < length) ++pos;
        break;
      case scan::kHome:
        pos = 1;
        break;
      case scan::kEnd:
        pos = length;
        break;
      case scan::kInsert:
        field.insertMode = !field.insertMode;
        break;
      default:
        break;
    }
  }
  return {std::move(field), std::nullopt};
}

}  // namespace velmorant
