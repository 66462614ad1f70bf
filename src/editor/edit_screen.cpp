#include "editor/edit_screen.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "editor/dispatch.h"
#include "editor/edit_layout.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/program.h"

namespace velmorant {

namespace {

constexpr std::string_view kKeyHelp =
    " ESC=End  F1=Help  ENTER=Function  m/M=Memo  U=User 1/2  P=Print  PgUP/DN  UP/DN";
constexpr std::string_view kSearchStatus = "s = further search";
constexpr std::string_view kSameSoundStatus = "F3 = next same sound";
constexpr std::string_view kLockNotice = "      LOK=ON !";
constexpr std::string_view kNoMemoHint = "No memory file loaded: Escape, then 1 loads one";

constexpr int kLastInnerColumn = kScreenColumns - 1;

// A name as a list shows it: its bytes, never more than the 16 columns of its field.
std::string_view NameField(const std::string& name) {
  return std::string_view(name).substr(0, std::min<std::size_t>(name.size(), kNameLength));
}

// The names of a place's bank and sound in the shown memo; none for a place outside the tables.
std::string_view BankName(const Memo* memo, const Position& at) {
  if (memo == nullptr || !at.HasBank()) return {};
  return NameField(memo->BankName(at));
}

std::string_view SoundName(const Memo* memo, const Position& at) {
  if (memo == nullptr || !at.IsOneSound()) return {};
  return NameField(memo->SoundName(at));
}

// Writes blanks from the cursor up to (not including) the column, in the current colour.
void BlanksTo(TextScreen& s, int column) {
  const int count = column - s.CursorColumn();
  if (count > 0) s.Write(std::string(static_cast<std::size_t>(count), ' '));
}

void DrawHeader(Program& p, const Memo* memo) {
  const ProgramState& st = p.state;
  TextScreen& s = p.Screen();
  std::string line = "MEMO:" + FormatNumber(st.editor.memo) + "of" +
                     FormatNumber(st.memoTable.memoCount) + "(" +
                     (memo != nullptr ? memo->fileName : std::string()) + ")";
  // A long file name stays on its row instead of running over the frame and the lists.
  line.resize(std::min<std::size_t>(line.size(), kLastInnerColumn - edit_layout::kMemoColumn + 1));
  s.Locate(edit_layout::kHeaderRow, edit_layout::kMemoColumn);
  s.Write(line);
  s.Locate(edit_layout::kHeaderRow, edit_layout::kUserColumn);
  s.Write("USER" + FormatNumber(st.editor.user));
  s.Locate(edit_layout::kHeaderRow, edit_layout::kSoundsTitleColumn);
  s.Write("SOUNDS");
}

void DrawBankList(Program& p, const Memo* memo) {
  const EditorState& ed = p.state.editor;
  TextScreen& s = p.Screen();
  for (int bank = 1; bank <= kBanksPerUser; ++bank) {
    s.Locate(edit_layout::BankRow(bank), edit_layout::kBankNumberColumn);
    s.Write(FormatNumber(bank));
    BlanksTo(s, edit_layout::kBankNameColumn);
    s.Write(BankName(memo, {ed.memo, ed.user, bank}));
  }
}

void DrawSoundList(Program& p, const Memo* memo) {
  const EditorState& ed = p.state.editor;
  const CopyBuffer& buffer = p.state.copyBuffer;
  TextScreen& s = p.Screen();
  const bool originShown = buffer.origin.InSameBankAs(ed);
  for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
    s.Locate(edit_layout::SoundRow(sound), edit_layout::kSoundNumberColumn);
    // A buffer that holds a bank marks all eight of its sounds.
    if (originShown && (sound == buffer.origin.sound || buffer.origin.IsWholeBank()))
      s.SetColour(colour::kOrigin);
    s.Write(FormatNumber(sound));
    BlanksTo(s, edit_layout::kSoundNameColumn);
    s.Write(SoundName(memo, {ed.memo, ed.user, ed.bank, sound}));
    s.SetColour(colour::kPlain);
  }
}

void DrawCursor(Program& p, const Memo* memo) {
  const EditorState& ed = p.state.editor;
  TextScreen& s = p.Screen();
  s.SetColour(colour::kCurrent);
  if (ed.HasBank()) {
    s.Locate(edit_layout::BankRow(ed.bank), edit_layout::kBankNameColumn);
    s.Write(BankName(memo, ed));
  }
  for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
    if (ed.sound != sound && !ed.IsWholeBank()) continue;
    s.Locate(edit_layout::SoundRow(sound), edit_layout::kSoundNameColumn);
    s.Write(SoundName(memo, {ed.memo, ed.user, ed.bank, sound}));
  }
  s.SetColour(colour::kPlain);
}

void DrawBufferLine(Program& p) {
  const CopyBuffer& buffer = p.state.copyBuffer;
  if (!buffer.HasOrigin()) return;
  TextScreen& s = p.Screen();
  s.Locate(edit_layout::kBufferRow, edit_layout::kBufferColumn);
  s.SetColour(colour::kBufferLine);
  const Position& origin = buffer.origin;
  const std::string place = "Memo" + FormatNumber(origin.memo) + "  User" +
                            FormatNumber(origin.user) + "  Bank" + FormatNumber(origin.bank);
  // A bank in the buffer: what it is, its place and the bank's name.
  if (origin.IsWholeBank()) {
    s.Write("Bank  " + place + "  (" + std::string(NameField(buffer.name)) + ")");
  } else {
    s.Write(place + "  Sound" + FormatNumber(origin.sound) + "  (" +
            std::string(NameField(buffer.name)) + ")");
  }
  if (buffer.locked) {
    s.SetColour(colour::kLockNotice);
    s.Write(kLockNotice);
  }
  s.SetColour(colour::kPlain);
}

}  // namespace

void DrawEditScreen(Program& p) {
  const EditorState& ed = p.state.editor;
  TitleBar(p, "Edit", kKeyHelp,
           ed.searchHit      ? kSearchStatus
           : ed.sameSoundHit ? kSameSoundStatus
                             : "");
  // A memo number outside the tables shows empty lists.
  const Memo* memo = p.state.memoTable.Find(p.state.editor.memo);
  DrawHeader(p, memo);
  DrawBankList(p, memo);
  DrawSoundList(p, memo);
  DrawCursor(p, memo);
  DrawBufferLine(p);
  if (!p.state.notice.empty()) {
    MessageLine(p, NoticeText(p.state.notice));
  } else if (p.state.memoTable.memoCount == 0 && !ed.searchHit && !ed.sameSoundHit) {
    // An empty edit screen says how to fill it.
    MessageLine(p, kNoMemoHint);
  }
}

void EditScreen(Program& p) {
  while (true) {
    DrawEditScreen(p);
    const KeyName key = ReadKey(p);
    p.state.notice.clear();
    if (!HandleEditKey(p, key)) return;
  }
}

}  // namespace velmorant
