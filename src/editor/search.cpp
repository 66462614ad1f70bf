#include "editor/search.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "editor/edit_layout.h"
#include "editor/lists.h"
#include "platform/files/file.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/memory_file.h"
#include "store/memory_layout.h"
#include "store/name_match.h"
#include "store/open_file.h"
#include "store/program.h"

namespace velmorant {

namespace {

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The sound data (the record without its name) of record r (0-63) of a quarter read whole.
std::span<const std::uint8_t> DataOf(const std::vector<std::uint8_t>& quarter, int r) {
  return std::span(quarter).subspan(static_cast<std::size_t>(r) * kRecordLength + kSoundDataOffset,
                                    kSoundDataLength);
}

void ReportNoSoundFound(Program& p) {
  MessageLine(p, "No sound found !");
  p.console.Beep();
  Pause(p, 2);
  MessageLine(p, "");
}

// Scans the sound names from the cursor's own sound to the last sound of memo `memoCount`,
// without wrapping round, and puts the cursor on the first name holding the search text.
void SearchFromCursor(Program& p) {
  EditorState& e = p.state.editor;
  const MemoTable& table = p.state.memoTable;
  const std::string_view piece = TrimmedSearchText(e.searchText);

  // A cursor that names no sound (only a bookmark from a setup file brings one) scans its memo
  // from the start; a memo number outside the tables is not looked into.
  int firstIndex = e.IsOneSound() ? SoundIndex(e) : 1;
  for (int memo = e.memo; memo <= table.memoCount; ++memo, firstIndex = 1) {
    const Memo* m = table.Find(memo);
    if (m == nullptr) continue;
    for (int index = firstIndex; index <= kSoundsPerMemo; ++index) {
      if (!ContainsFolded(m->soundNames[static_cast<std::size_t>(index)], piece)) continue;
      e.MoveTo(SoundAt(memo, index));
      PlayTone(p, tone::kFinished);
      e.searchHit = true;
      return;
    }
  }
  ReportNoSoundFound(p);
  e.searchHit = false;
}

}  // namespace

void SearchSounds(Program& p) {
  EditorState& e = p.state.editor;
  TextScreen& s = p.Screen();
  s.SetColour(colour::kPlain);
  s.Locate(edit_layout::kSearchRow, edit_layout::kSearchPromptColumn);
  s.Write("Name:");
  const KeyName key =
      EditField(p, edit_layout::kSearchRow, edit_layout::kSearchFieldColumn, e.searchText);
  s.SetColour(colour::kPlain);
  s.Locate(edit_layout::kSearchRow, edit_layout::kSearchPromptColumn);
  s.Write(std::string(edit_layout::kSearchWidth, ' '));
  // F9 ends the entry with the list of every hit instead of the first one.
  if (key == keyname::kF9 && !IsBlank(e.searchText)) {
    ShowAllHits(p);
    return;
  }
  if (key != keyname::kReturn || IsBlank(e.searchText)) return;
  e.MoveTo({1, 1, 1, 1});
  SearchFromCursor(p);
}

std::vector<Position> AllSearchHits(const MemoTable& table, std::string_view searchText) {
  std::vector<Position> hits;
  const std::string_view piece = TrimmedSearchText(searchText);
  if (piece.empty()) return hits;
  for (int memo = 1; memo <= table.memoCount; ++memo) {
    const Memo* m = table.Find(memo);
    if (m == nullptr) continue;
    for (int index = 1; index <= kSoundsPerMemo; ++index)
      if (ContainsFolded(m->soundNames[static_cast<std::size_t>(index)], piece))
        hits.push_back(SoundAt(memo, index));
  }
  return hits;
}

void FurtherSearch(Program& p) {
  if (IsBlank(p.state.editor.searchText)) return;
  SearchFromCursor(p);
}

void CompareSound(Program& p) {
  const EditorState& e = p.state.editor;
  const CopyBuffer& b = p.state.copyBuffer;
  if (b.Sound() == nullptr || !e.IsSoundOfMemo()) return;

  const std::string& fileName = p.state.memoTable.At(e.memo).fileName;
  File file = OpenForBytes(p, fileName);
  MessageLine(p, "Datas beeing compared...");
  p.console.Present();
  // Only the sound data is compared; the names are not.
  std::array<std::uint8_t, kSoundDataLength> data{};
  file.ReadAt(RecordPosition(e) + kSoundDataOffset, data);
  file.Close();

  int count = 0;
  for (int i = 0; i < kSoundDataLength; ++i)
    if (data[static_cast<std::size_t>(i)] !=
        (*b.Sound())[static_cast<std::size_t>(kSoundDataOffset + i)])
      ++count;

  MessageLine(p, count == 0 ? std::string("Sounds are the same !")
                            : NumberText(count) + " differences found !");
  PlayTone(p, tone::kFinished);
  Pause(p, 2);
}

void FindSameSound(Program& p) {
  EditorState& e = p.state.editor;
  const MemoTable& table = p.state.memoTable;
  // Memo 0 and a memo without a file have no sound to look for.
  if (!IsLoadableMemo(e.memo) || !e.IsOneSound()) return;
  if (table.memos[static_cast<std::size_t>(e.memo)].fileName.empty()) return;

  // Each memo is read a quarter (64 records) at a time, in scan order, and only as far as the
  // first hit. The cursor's own memo starts with the cursor's quarter, whose read also gives
  // the data looked for; a memo without a file is passed over. Files are opened for reading
  // only, so a file that has gone is reported and never created.
  const int cursorIndex = SoundIndex(e);
  std::vector<std::uint8_t> quarter(kQuarterRecordsLength);
  std::array<std::uint8_t, kSoundDataLength> wanted{};
  const int lastMemo = std::min(table.memoCount, kMaxMemos);
  for (int memo = e.memo; memo <= lastMemo; ++memo) {
    const std::string& fileName = table.memos[static_cast<std::size_t>(memo)].fileName;
    if (fileName.empty()) continue;
    const bool cursorMemo = memo == e.memo;
    const int firstIndex = cursorMemo ? cursorIndex + 1 : 1;
    File file = OpenExistingFile(p, fileName, false);
    for (int q = cursorMemo ? (cursorIndex - 1) / kRecordsPerQuarter : 0; q < kQuarters; ++q) {
      ReadQuarterRecords(file, q, quarter);
      if (cursorMemo && q == (cursorIndex - 1) / kRecordsPerQuarter) {
        const auto data = DataOf(quarter, (cursorIndex - 1) % kRecordsPerQuarter);
        std::copy(data.begin(), data.end(), wanted.begin());
      }
      for (int r = 0; r < kRecordsPerQuarter; ++r) {
        const int index = q * kRecordsPerQuarter + r + 1;
        if (index < firstIndex || !std::ranges::equal(DataOf(quarter, r), wanted)) continue;
        file.Close();
        e.MoveTo(SoundAt(memo, index));
        PlayTone(p, tone::kFinished);
        e.sameSoundHit = true;
        return;
      }
    }
    file.Close();
  }
  ReportNoSoundFound(p);
}

}  // namespace velmorant
