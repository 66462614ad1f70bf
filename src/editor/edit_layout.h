#pragma once
// Where the edit screen puts things (rows and columns count from 1): the drawing and the
// functions that open a field over a name or ask on the screen share these places.

namespace velmorant::edit_layout {

// Row 2: the memo line, the user and the title of the sound list.
inline constexpr int kHeaderRow = 2;
inline constexpr int kMemoColumn = 3;
inline constexpr int kUserColumn = 32;
inline constexpr int kSoundsTitleColumn = 50;

// The bank list (rows 4-19) and the sound list of the current bank (rows 4-11).
inline constexpr int kBankNumberColumn = 3;
inline constexpr int kBankNameColumn = 8;
inline constexpr int kSoundNumberColumn = 47;
inline constexpr int kSoundNameColumn = 53;
constexpr int BankRow(int bank) {
  return 3 + bank;
}
constexpr int SoundRow(int sound) {
  return 3 + sound;
}

// The search prompt: "Name:" and the field for the search text after it, on a stretch of the
// row that is blanked again when the field closes.
inline constexpr int kSearchRow = 18;
inline constexpr int kSearchPromptColumn = 47;
inline constexpr int kSearchFieldColumn = 52;
inline constexpr int kSearchWidth = 27;

// The copy-buffer line.
inline constexpr int kBufferRow = 21;
inline constexpr int kBufferColumn = 3;

}  // namespace velmorant::edit_layout
