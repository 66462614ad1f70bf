#include "editor/print.h"

#include <cstddef>
#include <string_view>

#include "platform/cp850.h"
#include "platform/printer.h"
#include "shell/screen.h"
#include "store/program.h"

namespace velmorant {

namespace {

// One printed line, built by moving to fixed columns (1-based, filled with blanks) and writing
// items one after another. The text is held in code-page-850 bytes, one byte a character, so
// the columns are counted in characters; it becomes UTF-8 only when the line is ended.
class PrintLine {
 public:
  PrintLine& At(int column, std::string_view item) {
    const std::size_t start = static_cast<std::size_t>(column - 1);
    if (text_.size() < start) text_.append(start - text_.size(), ' ');
    text_.append(item);
    return *this;
  }
  // The line as it goes to the printer: every byte as its glyph (so a byte 12 or 13 inside a
  // name shows as a character and never ejects a page or returns the carriage), then CR LF.
  void EndInto(std::string& job) const {
    job += Cp850ToUtf8(text_);
    job += "\r\n";
  }

 private:
  std::string text_;
};

void EmptyLines(std::string& job, int count) {
  for (int i = 0; i < count; ++i) job += "\r\n";
}

// One page: user u, half h of the banks (0: banks 1-8, 1: banks 9-16). 59 lines and a form
// feed with no line end after it.
void PrintPage(std::string& job, const Memo& memo, int user, int half) {
  PrintLine().At(10, "***** Velmorant *****").EndInto(job);
  EmptyLines(job, 1);
  PrintLine().At(10, "File: ").At(16, memo.fileName).EndInto(job);
  EmptyLines(job, 1);
  PrintLine()
      .At(10, "User" + FormatNumber(user))
      .At(20, "(page" + FormatNumber(half + 1) + ")")
      .EndInto(job);
  EmptyLines(job, 2);
  const std::string ruler(21, '-');
  for (int group = 0; group < 4; ++group) {
    const int left = 8 * half + 2 * group + 1;
    const int right = left + 1;
    PrintLine()
        .At(10, FormatNumber(left))
        .At(15, memo.bankNames[static_cast<std::size_t>(BankIndex(user, left))])
        .At(50, FormatNumber(right))
        .At(55, memo.bankNames[static_cast<std::size_t>(BankIndex(user, right))])
        .EndInto(job);
    PrintLine().At(10, ruler).At(50, ruler).EndInto(job);
    for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
      PrintLine()
          .At(10, FormatNumber(sound))
          .At(15, memo.soundNames[static_cast<std::size_t>(SoundIndex(user, left, sound))])
          .At(50, FormatNumber(sound))
          .At(55, memo.soundNames[static_cast<std::size_t>(SoundIndex(user, right, sound))])
          .EndInto(job);
    }
    EmptyLines(job, 3);
  }
  job += '\f';
}

}  // namespace

// The four pages go to the printer as one job: user 1 banks 1-8 and 9-16, then user 2.
void PrintMemo(Program& p) {
  const Memo& memo = p.state.memoTable.At(p.state.editor.memo);
  std::string job;
  for (int user = 1; user <= 2; ++user) {
    for (int half = 0; half <= 1; ++half) PrintPage(job, memo, user, half);
  }
  p.printer.Print(job);
}

}  // namespace velmorant
