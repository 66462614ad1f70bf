/*
 * Runs the whole session: start values, then the journal, then the main menu until Escape, then a
 * farewell screen. Each menu pass draws the screen, takes one choice and runs one function to its
 * end before the next pass. What the functions report travels in the program state's notice, which
 * the next pass shows. Failures are turned into an error screen inside the loop, so the user
 * returns to the menu; only the end of input passes through to the caller.
 */
#include "app/run.h"

#include <exception>
#include <new>
#include <string_view>

#include "editor/edit_screen.h"
#include "platform/failure.h"
#include "shell/error_screen.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/journal/journal.h"
#include "store/load_memo.h"
#include "store/program.h"
#include "store/record_file.h"
#include "store/setup_file.h"

namespace velmorant {

void StartUp(Program& p) {
  ProgramState& st = p.state;
  st.editor.searchText = std::string(16, ' ');
  st.clearTemplate = ClearTemplate{};
  st.editor.memo = 0;
  st.memoTable.memoCount = 0;
  st.editor.user = st.editor.bank = st.editor.sound = 1;
  st.copyBuffer = CopyBuffer{};
  // Last, because it can fail: RunProgram then shows the error and goes on to the menu with the
  // values set above.
  ReadClearTemplate(p);
}

namespace {

// The main menu's help: its choices and the keys that work in it.
constexpr std::string_view kMenuHelp[] = {
    "MAIN MENU: type the digit of a choice into the field, then ENTER.",
    "",
    "1  Memo load: a memo number (1 to 10, 0 = end), then a memory file (.tm)",
    "2  Memo edit: the edit screen of the loaded memos",
    "3  Load Setup: the memory files and bookmarks of a setup file (.SET)",
    "4  Save Setup: the loaded memory files and the bookmarks into a setup file",
    "",
    "ESC      end the program",
    "F1 or ?  this help; in the edit screen and in every prompt, its own help",
    "",
    "In a prompt, ESC does what its end entry (0, E or n) does.",
};

// One pass of the main menu: draw it, take a choice, run the chosen function.
// Returns false when the user leaves the program.
bool MenuPass(Program& p) {
  TitleBar(p, "Main Menue", " ESC=End  F1/?=Help", "");
  TextScreen& s = p.Screen();
  s.Locate(5, 30);
  s.Write("1 - Memo load");
  s.Locate(7, 30);
  s.Write("2 - Memo edit");
  s.Locate(9, 30);
  s.Write("3 - Load Setup");
  s.Locate(11, 30);
  s.Write("4 - Save Setup");
  s.Locate(14, 30);
  s.Write("Ihre Wahl: ");
  if (!p.state.notice.empty()) MessageLine(p, NoticeText(p.state.notice));
  std::string choice = " ";
  // The field lies on the blank that ends the prompt: eleven characters from column 30 reach
  // column 40.
  const KeyName key = EditField(p, 14, 40, choice, "?");
  // Cleared after the key but before the chosen function runs, so that a notice the function adds
  // lasts until the next pass.
  p.state.notice.clear();
  if (key == keyname::kEscape) return false;
  if (key == keyname::kF1 || key == "?") {
    ShowHelp(p, kMenuHelp);
    return true;
  }
  if (choice == "1") {
    LoadMemo(p);
  } else if (choice == "2") {
    EditScreen(p);
  } else if (choice == "3") {
    LoadSetup(p);
  } else if (choice == "4") {
    SaveSetup(p);
  }
  // A blank or unknown choice runs nothing and also ends here, so the menu is just drawn again.
  return true;
}

}  // namespace

void MainMenu(Program& p) {
  while (true) {
    try {
      if (!MenuPass(p)) return;
    } catch (const Failure& failure) {
      ShowErrorScreen(p, failure.Code(), failure.Location());
    } catch (const std::bad_alloc&) {
      ShowErrorScreen(p, code::kOutOfMemory, kLocationProgram);
    } catch (const InputEnded&) {
      // Passed on to main before the general handler below can take it; FlushJournal and Exit are
      // then skipped.
      throw;
    } catch (const std::exception&) {
      // Anything else that escapes an operation is a fault of the program itself.
      ShowErrorScreen(p, code::kInternal, kLocationProgram);
    }
  }
}

void Exit(Program& p) {
  TextScreen& s = p.Screen();
  s.SetColour(colour::kPlain);
  s.Clear();
  s.Locate(3, 1);
  s.Write("Goodbye...");
  p.console.Present();
}

void RunProgram(Program& p) {
  try {
    StartUp(p);
  } catch (const Failure& failure) {
    ShowErrorScreen(p, failure.Code(), failure.Location());
  } catch (const std::bad_alloc&) {
    ShowErrorScreen(p, code::kOutOfMemory, kLocationProgram);
  }
  // The journal: an interrupted change is undone before the main menu is drawn.
  try {
    OpenJournal(p.files, p.state.journal, p.state.notice);
  } catch (const std::bad_alloc&) {
    // The program goes on, and the first menu pass shows this notice.
    AddNotice(p.state, "Undo not available: out of memory");
  }
  MainMenu(p);
  FlushJournal(p.files, p.state.journal);
  Exit(p);
}

}  // namespace velmorant
