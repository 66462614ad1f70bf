/*
 * Sets the starting state, runs the main menu until the user leaves it, and says goodbye.
 * RunProgram calls StartUp, MainMenu and Exit in that order; MainMenu repeats MenuPass and turns
 * an exception from the chosen operation into an error screen, after which the menu is drawn again
 * with the same state. InputEnded passes through all of this, so Exit is then skipped.
 */
#include "shell/run.h"

#include <exception>
#include <new>

#include "editor/edit_screen.h"
#include "shell/failure.h"
#include "shell/screen.h"
#include "store/load_memo.h"
#include "store/setup_file.h"
#include "store/single_sound.h"

namespace velmorant {

void StartUp(Program& p) {
  ProgramState& st = p.state;
  st.editor.SearchText = std::string(16, ' ');
  st.clearTemplate = ClearTemplate{};
  st.editor.memo = 0;
  st.memoTable.memoCount = 0;
  st.editor.user = st.editor.bank = st.editor.sound = 1;
  st.copyBuffer.originMemo = st.copyBuffer.originUser = st.copyBuffer.originBank = 0;
  st.copyBuffer.originSound = 0;
  st.copyBuffer.locked = 0;
  // Read last, so that if it throws, the fields above already hold their starting values for the
  // menu that follows.
  ReadClearTemplate(p);
}

namespace {

// One pass of the main menu: draw it, take a choice, run the chosen function.
// Returns false when the user leaves the program.
bool MenuPass(Program& p) {
  TitleBar(p, "Main Menue", " ESC=End", "");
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
  // The field is one character long. The prompt fills columns 30 to 40, so the field lies on its
  // final blank.
  std::string choice = " ";
  std::string key = EditField(p, 14, 40, choice);
  if (key == "ESC") return false;
  // Every ending key but Escape runs the choice, not just Enter; a blank or another character only
  // brings the menu back.
  if (choice == "1") {
    LoadMemo(p);
  } else if (choice == "2") {
    EditScreen(p);
  } else if (choice == "3") {
    LoadSetup(p);
  } else if (choice == "4") {
    SaveSetup(p);
  }
  return true;
}

}  // namespace

void MainMenu(Program& p) {
  while (true) {
    // Exceptions thrown inside a handler leave the loop, so input that ends on the error screen
    // gets out too. InputEnded is caught ahead of std::exception to keep it from being reported as
    // an internal error.
    try {
      if (!MenuPass(p)) return;
    } catch (const Failure& failure) {
      ShowErrorScreen(p, failure.Code(), failure.Location());
    } catch (const std::bad_alloc&) {
      ShowErrorScreen(p, code::kOutOfMemory, kLocationProgram);
    } catch (const InputEnded&) {
      throw;
    } catch (const std::exception&) {
      // Anything else that escapes an operation is a fault of the program itself.
      ShowErrorScreen(p, code::kInternal, kLocationProgram);
    }
  }
}

void ShowErrorScreen(Program& p, int failureCode, int location) {
  // Every file was closed while the failure unwound to here.
  TitleBar(p, "Fehler", " Taste=weiter", "");
  TextScreen& s = p.Screen();
  s.SetColour(4, 0);
  // Each row is paired with its text. The byte \x81 is the u umlaut of code page 850.
  const std::pair<int, const char*> lines[] = {
      {5, "A C H T U N G !"},
      {7, "Es ist ein Fehler Aufgetreten."},
      {9, "Bitte notieren Sie sich die untenstehende"},
      {10, "Fehlermeldung und rufen Sie Ihr Softwarehaus"},
      {11, "an."},
      {13, "Aus Sicherheitsgr\x81nden sollten Sie das"},
      {14, "Programm verlassen und nochmals neu starten."},
  };
  for (const auto& [row, text] : lines) {
    s.Locate(row, 20);
    s.Write(text);
  }
  s.SetColour(5, 0);
  s.Locate(16, 20);
  // FormatNumber brings its own blanks: 7 prints as "Fehler-Nr.: 7 ".
  s.Write("Fehler-Nr.:" + FormatNumber(failureCode));
  s.Locate(17, 20);
  s.Write("in Zeile  :" + FormatNumber(location));
  s.SetColour(6, 0);
  s.Locate(20, 20);
  s.Write(FailureMessage(failureCode));
  s.SetColour(7, 0);
  for (int i = 0; i < 3; ++i) p.console.Beep();
  (void)ReadKey(p);
}

void Exit(Program& p) {
  TextScreen& s = p.Screen();
  s.SetColour(7, 0);
  s.Clear();
  s.Locate(3, 1);
  s.Write("Goodbye...");
  // No key read follows, so the last screen is presented here.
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
  MainMenu(p);
  Exit(p);
}

}  // namespace velmorant
