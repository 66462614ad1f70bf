#include "editor/print.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/codeset.h"
#include "platform/cp850.h"
#include "platform/devices/printer.h"
#include "platform/files/file_system.h"
#include "platform/files/replace_file.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/program.h"

namespace velmorant {

namespace {

// One printed line, built by moving to fixed columns (1-based, filled with blanks) and writing
// items one after another. The text is held in code-page-850 bytes, one byte a character, so
// the columns are counted in characters; it takes the form of its output (the printer's
// UTF-8, a text file's codeset) only when the line is ended.
class PrintLine {
 public:
  PrintLine& At(int column, std::string_view item) {
    const std::size_t start = static_cast<std::size_t>(column - 1);
    if (text_.size() < start) text_.append(start - text_.size(), ' ');
    text_.append(item);
    return *this;
  }
  void EndInto(std::vector<std::string>& page) { page.push_back(std::move(text_)); }

 private:
  std::string text_;
};

void EmptyLines(std::vector<std::string>& page, int count) {
  for (int i = 0; i < count; ++i) page.emplace_back();
}

// One page: user u, half h of the banks (0: banks 1-8, 1: banks 9-16). 59 lines of
// code-page-850 text.
std::vector<std::string> Page(const Memo& memo, int user, int half) {
  std::vector<std::string> page;
  PrintLine().At(10, "***** Velmorant *****").EndInto(page);
  EmptyLines(page, 1);
  PrintLine().At(10, "File: ").At(16, memo.fileName).EndInto(page);
  EmptyLines(page, 1);
  PrintLine()
      .At(10, "User" + FormatNumber(user))
      .At(20, "(page" + FormatNumber(half + 1) + ")")
      .EndInto(page);
  EmptyLines(page, 2);
  const std::string ruler(21, '-');
  for (int group = 0; group < 4; ++group) {
    const int left = 8 * half + 2 * group + 1;
    const int right = left + 1;
    PrintLine()
        .At(10, FormatNumber(left))
        .At(15, memo.bankNames[static_cast<std::size_t>(BankIndex(user, left))])
        .At(50, FormatNumber(right))
        .At(55, memo.bankNames[static_cast<std::size_t>(BankIndex(user, right))])
        .EndInto(page);
    PrintLine().At(10, ruler).At(50, ruler).EndInto(page);
    for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
      PrintLine()
          .At(10, FormatNumber(sound))
          .At(15, memo.soundNames[static_cast<std::size_t>(SoundIndex(user, left, sound))])
          .At(50, FormatNumber(sound))
          .At(55, memo.soundNames[static_cast<std::size_t>(SoundIndex(user, right, sound))])
          .EndInto(page);
    }
    EmptyLines(page, 3);
  }
  return page;
}

// The four pages of a memo in order: user 1 banks 1-8 and 9-16, then user 2.
std::vector<std::vector<std::string>> Pages(const Memo& memo) {
  std::vector<std::vector<std::string>> pages;
  for (int user = 1; user <= 2; ++user) {
    for (int half = 0; half <= 1; ++half) pages.push_back(Page(memo, user, half));
  }
  return pages;
}

// A line in a codeset: every byte as its glyph (so no byte of a name acts as a control
// character), a glyph the codeset lacks as "?".
std::string InCodeset(std::string_view cp850, Codeset& codeset) {
  std::string text;
  for (const char byte : cp850) {
    const std::optional<std::string> encoded =
        codeset.Encode(Cp850Glyph(static_cast<std::uint8_t>(byte)));
    text += encoded ? *encoded : std::string("?");
  }
  return text;
}

constexpr std::string_view kNamesFileHelp[] = {
    "NAMES TO A TEXT FILE: the file of that name in the working folder",
    "holds a text file already. y replaces it with the names of this memo.",
};

// The text file's name: the memory file's own name without its folder, drive and ".tm",
// followed by ".txt"; it lies in the working folder.
std::string NamesFileName(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("/\\:");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  if (fileName.size() >= 3 && fileName.substr(fileName.size() - 3) == ".tm")
    fileName.remove_suffix(3);
  return std::string(fileName) + ".txt";
}

}  // namespace

// The four pages go to the printer as one job of UTF-8 text, each line ended by CR LF and
// each page by a form feed with no line end after it.
void PrintMemo(Program& p) {
  const Memo& memo = p.state.memoTable.At(p.state.editor.memo);
  std::string job;
  for (const std::vector<std::string>& page : Pages(memo)) {
    for (const std::string& line : page) job += Cp850ToUtf8(line) + "\r\n";
    job += '\f';
  }
  p.printer.Print(job);
}

std::string NamesText(const Memo& memo, Codeset& codeset) {
  std::string text;
  for (const std::vector<std::string>& page : Pages(memo)) {
    for (const std::string& line : page) {
      text += codeset.Known() ? InCodeset(line, codeset) : Cp850ToUtf8(line);
      text += '\n';
    }
  }
  return text;
}

void ExportNames(Program& p) {
  const Memo* memo = p.state.memoTable.Find(p.state.editor.memo);
  if (memo == nullptr || memo->fileName.empty()) return;  // no memory file, no names
  const std::string name = NamesFileName(memo->fileName);
  FileStatus status;
  if (p.files.LinkStatus(name, status) == 0) {
    MessageLine(p, "");
    p.Screen().Locate(23, 1);
    const std::string answer = PromptLine(p, name + " exists. Replace it (y/n) ", kNamesFileHelp);
    if (answer != "y" && answer != "Y") return;
  }
  Codeset codeset(EnvironmentCodeset());
  ReplaceFile(p.files, name, NamesText(*memo, codeset));
  PlayTone(p, tone::kFinished);
  AddNotice(p.state, "Names written to " + name);
}

}  // namespace velmorant
