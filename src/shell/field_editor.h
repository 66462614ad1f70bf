#pragma once
// The field editor behind EditField: a text of fixed length, a cursor position on it and a
// mode, changed one key at a time. It draws nothing and reads nothing, so every edit is a plain
// function of the state before and the key.
//
// Keys: Escape, Enter, Up, Down, Page Up, Page Down and F1 to F10 end the edit and change
// nothing. Backspace removes the character before the cursor, Delete the one under it (the
// text closes up and a blank comes in at the end); Left, Right, Home and End move the cursor
// within the field; Insert switches between overwrite and insert; Tab blanks the whole text
// and puts the cursor on the first position. A typed character replaces the one under the
// cursor, or in insert mode before the last position pushes the rest right (the last one is
// lost); the cursor then moves on, but never past the last position. A paste types its
// characters one after the other and never ends the edit. Other keys do nothing, and in a field
// of no length only the ending keys do anything.

#include <optional>
#include <string>

#include "platform/console.h"
#include "shell/key_name.h"

namespace velmorant {

struct FieldState {
  std::string text;         // never changes its length
  int position = 1;         // the cursor, from 1 to the text's length (1 in an empty field)
  bool insertMode = false;  // every edit starts overwriting
  bool operator==(const FieldState&) const = default;
};

struct FieldStep {
  FieldState state;
  std::optional<KeyName> ended;  // the name of the key that ended the edit
};

// A field edit's start: the text, the cursor on its first position, overwriting.
FieldState StartField(std::string text);
// One key applied to a field.
FieldStep EditFieldKey(FieldState field, const Key& key);
// Whether the key of this name ends a field edit.
bool EndsFieldEdit(const KeyName& name);

}  // namespace velmorant
