#include "store/setup_file.h"

#include <cstdint>
#include <vector>

#include "platform/failure.h"
#include "platform/files/drives.h"
#include "platform/files/file.h"
#include "platform/files/replace_file.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/list_files.h"
#include "store/load_memo.h"
#include "store/open_file.h"
#include "store/program.h"
#include "store/record_file.h"

namespace velmorant {

namespace {

constexpr int kBookmarkSlots = 9;
// The longest line a setup file may hold; a longer one does not fit a text of the program.
constexpr std::size_t kMaxLineLength = 32767;
constexpr int kStringSpaceFull = 14;  // no room for the text

// Reads a text file line by line. A line ends with LF or CR LF, and the line end is no part of
// the line: a line may hold kMaxLineLength bytes before it. A last line without LF counts as a
// line (a CR at the very end of the file ends it too); reading past the last line raises 62.
class LineReader {
 public:
  explicit LineReader(File& file) : file_(file) {}

  std::string Next() {
    std::string line;
    bool any = false;
    bool carriageReturn = false;  // a CR read that may still turn out to end the line
    while (true) {
      if (next_ == buffer_.size() && !Fill()) {
        if (!any) throw Failure(code::kInputPastEnd);
        break;
      }
      any = true;
      char c = static_cast<char>(buffer_[next_++]);
      if (c == '\n') break;
      if (carriageReturn) Append(line, '\r');  // a CR inside the line belongs to it
      carriageReturn = c == '\r';
      if (!carriageReturn) Append(line, c);
    }
    return line;
  }

 private:
  bool Fill() {
    buffer_.resize(4096);
    const std::size_t n = file_.ReadSome(position_, buffer_);
    buffer_.resize(n);
    position_ += static_cast<long long>(n);
    next_ = 0;
    return n > 0;
  }

  static void Append(std::string& line, char c) {
    if (line.size() >= kMaxLineLength) throw Failure(kStringSpaceFull);
    line.push_back(c);
  }

  File& file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t next_ = 0;
  long long position_ = 1;  // of the next byte to read
};

void AddLine(std::string& text, std::string_view line) {
  text += line;
  text += "\r\n";
}

std::string MemoCountText(int count) {
  return std::to_string(count) + (count == 1 ? " memo" : " memos");
}

bool IsAnswer(const std::string& line, char capital) {
  return line.size() == 1 && (line[0] == capital || line[0] == capital - 'A' + 'a');
}

constexpr std::string_view kSetupFileHelp[] = {
    "SETUP: the name of the setup file (.SET), as listed above.",
    "A setup holds the loaded memory files and the nine bookmarks. The name is",
    "cut to 8 characters and gets .SET unless it ends in .SET.",
};

// Clears the screen, prints the title, lists the setup files and asks for one. Returns false
// for "E".
bool ChooseSetupFile(Program& p, std::string_view title, std::string& name) {
  TextScreen& s = p.Screen();
  s.SetColour(colour::kPlain);
  s.Clear();
  s.PrintLine(title);
  s.PrintLine("");
  ListFiles(p, "*.set");
  std::string entry = PromptLine(p, "File (E=End):", kSetupFileHelp);
  if (IsAnswer(entry, 'E')) return false;
  name = SetupFileName(entry);
  return true;
}

}  // namespace

std::string SetupFileName(const std::string& entry) {
  return FileNameWithExtension(entry, ".SET");
}

std::string SetupText(const ProgramState& state) {
  const MemoTable& memos = state.memoTable;
  std::string text;
  AddLine(text, FormatNumber(memos.memoCount));
  for (int i = 1; i <= memos.memoCount && i <= kMaxMemos; ++i)
    AddLine(text, memos.memos[static_cast<std::size_t>(i)].fileName);
  for (int slot = 1; slot <= kBookmarkSlots; ++slot) {
    const Bookmark& b = state.bookmarks.slots[static_cast<std::size_t>(slot)];
    for (int value : {b.memo, b.user, b.bank, b.sound}) AddLine(text, FormatNumber(value));
  }
  return text;
}

int SetupNumber(std::string_view line) {
  std::size_t i = 0, end = line.size();
  while (i < end && (line[i] == ' ' || line[i] == '\t')) ++i;
  while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  bool negative = false;
  if (i < end && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  if (i == end) throw Failure(code::kIllegalCall);
  long value = 0;
  for (; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') throw Failure(code::kIllegalCall);
    if (value <= 32768) value = value * 10 + (line[i] - '0');
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) throw Failure(code::kOverflow);
  return static_cast<int>(value);
}

void SaveSetup(Program& p) {
  std::string name;
  if (!ChooseSetupFile(p, "*** Save Setup ***", name)) return;
  ReplaceFile(p.files, p.drives.Resolve(name), SetupText(p.state));
  PlayTone(p, tone::kFinished);
  AddNotice(p.state, "Setup saved: " + name + ", " + MemoCountText(p.state.memoTable.memoCount));
}

void LoadSetup(Program& p) {
  std::string name;
  if (!ChooseSetupFile(p, "*** Load Setup ***", name)) return;
  File file = OpenExistingFile(p, name, false);
  LineReader lines(file);

  const int count = SetupNumber(lines.Next());
  if (count < 0 || count > kMaxMemos) throw Failure(code::kBadIndex);
  ProgramState& st = p.state;
  st.memoTable.memoCount = count;
  for (int i = 1; i <= count; ++i) {
    st.memoTable.memos[static_cast<std::size_t>(i)].fileName = lines.Next();
    st.editor.memo = i;
    ReadMemoNames(p);
  }
  for (int slot = 1; slot <= kBookmarkSlots; ++slot) {
    Bookmark& b = st.bookmarks.slots[static_cast<std::size_t>(slot)];
    for (int* field : {&b.memo, &b.user, &b.bank, &b.sound}) *field = SetupNumber(lines.Next());
  }
  file.Close();

  st.editor.memo = count;
  st.editor.user = st.editor.bank = st.editor.sound = 1;
  PlayTone(p, tone::kFinished);
  AddNotice(p.state, "Setup loaded: " + name + ", " + MemoCountText(count));
}

}  // namespace velmorant
