#pragma once
// End-to-end tests: the real program in a real terminal, read back from the terminal's screen.
//
// A TmuxSession starts a private tmux server (its own socket in a temporary directory, so a
// user's own tmux is never touched) with one detached window of 80 x 25 (or a given size). The
// window runs a plain /bin/sh with a pinned environment: TERM=tmux-256color, LANG=C.UTF-8,
// TZ=UTC, HOME and the working directory set to the session's directory, PS1="$ ", and the
// sanitizer options of the test run passed through. The test then types into that shell:
//
//   TEST(MyScreen, Something) {
//     VELMORANT_REQUIRE_TMUX();                 // skips the test when tmux is not installed
//     velmorant::testing::TmuxSession tmux;     // or TmuxSession({.workingDirectory = dir})
//     tmux.StartProgram();                      // runs the program binary in the shell
//     ASSERT_TRUE(tmux.WaitForText("Ihre Wahl:")) << tmux.Dump();
//     tmux.Type("1");                           // literal text
//     tmux.SendKeys({"Enter"});                 // tmux key names: Enter Escape Up Down Left
//                                               // Right Home End PageUp PageDown IC DC BSpace
//                                               // Tab F1..F12 C-c M-x ...
//     EXPECT_EQ(tmux.Row(1).substr(0, 10), " Velmoran");
//     EXPECT_EQ(tmux.CellAt(1, 1).bg, 7);       // program colour numbers (0-15)
//   }
//
// What Run and StartProgram type stays on the shell's screen like any command line: wait for
// text that only the output holds (not a word of the command itself).
// Rows and columns count from 1 like the program's screen. Every wait is bounded; a wait that
// runs out returns false (use Dump() in the failure message). The destructor kills the tmux
// server and removes the temporary directories even when the test failed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::testing {

// One cell of the terminal's screen as capture-pane reports it.
struct TerminalCell {
  std::string glyph = " ";  // the character in UTF-8
  int fg = -1;              // program colour number 0-15, or -1 for the terminal's default
  int bg = -1;
  bool bold = false;
  bool operator==(const TerminalCell&) const = default;
};
// For test messages: "│" 7 on 0.
std::ostream& operator<<(std::ostream& out, const TerminalCell& cell);

struct TmuxOptions {
  // The shell's (and so the program's) current directory. Empty: a fresh temporary directory
  // that is removed afterwards.
  std::filesystem::path workingDirectory = {};
  int columns = 80;
  int rows = 25;
  // Extra environment variables of the shell, as NAME=value.
  std::vector<std::string> environment = {};
};

class TmuxSession {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

  // Whether a tmux binary can be run.
  static bool Available();

  explicit TmuxSession(TmuxOptions options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types a command line into the shell and presses Enter.
  void Run(const std::string& commandLine);
  // Starts a program in the shell (the velmorant binary by default, see VelmorantBinary()). Its
  // process id is then known to ProgramPid() and Signal().
  // With `inPlaceOfShell` the shell becomes the program (exec), so the program is the
  // terminal's first process, as under `tmux new-session velmorant`, and its process group has
  // no parent in the session to stop and continue it; the window closes when it ends.
  void StartProgram(const std::string& binary, const std::vector<std::string>& arguments = {},
                    bool inPlaceOfShell = false);
  // The process id of the program started last (0 while it has not yet written it).
  int ProgramPid() const;
  // Sends a signal to the program started last.
  bool Signal(int signalNumber) const;
  // Waits until the program started last has ended.
  bool WaitForProgramEnd(std::chrono::milliseconds timeout = kDefaultTimeout) const;

  // Literal text, byte for byte (UTF-8 for characters beyond ASCII).
  void Type(const std::string& text);
  // Keys by tmux key name, one after the other.
  void SendKeys(std::initializer_list<std::string> keys);
  // Raw bytes, as a terminal of any character set would send them (send-keys -H).
  void SendBytes(const std::string& bytes);
  // Text pasted into the window, in bracketed-paste markers when the program asked for them.
  void Paste(const std::string& text);
  // Resizes the window.
  void Resize(int columns, int rows);

  // The screen as text: one UTF-8 line per row, trailing blanks removed.
  std::vector<std::string> Capture() const;
  // One row of the screen (1-based), trailing blanks removed.
  std::string Row(int row) const;
  // The screen as cells with their colours, each row `columns` cells long.
  std::vector<std::vector<TerminalCell>> CaptureCells() const;
  TerminalCell CellAt(int row, int column) const;
  // One row (1-based) as tmux reports it with its attributes: the text with the SGR sequences
  // (colours, bold, reverse, underline) that draw it.
  std::string EscapedRow(int row) const;
  // The cursor position (1-based row, column) and whether the cursor is shown.
  struct CursorState {
    int row = 0;
    int column = 0;
    bool visible = false;
  };
  CursorState Cursor() const;

  // Waits until some row contains the text.
  bool WaitForText(const std::string& text,
                   std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // Waits until a given row contains the text.
  bool WaitForRowText(int row, const std::string& text,
                      std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // Waits until the predicate holds for the captured screen.
  bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& predicate,
                 std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // Waits until the screen has not changed for the given quiet time.
  bool WaitForQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
                    std::chrono::milliseconds timeout = kDefaultTimeout) const;

  // The screen with row numbers, for failure messages.
  std::string Dump() const;
  const std::filesystem::path& WorkingDirectory() const { return workingDirectory_; }
  // XDG_STATE_HOME of the shell: a temporary directory of the session, removed with it.
  std::filesystem::path StateHome() const { return socketDirectory_ / "state"; }

  // Parses capture-pane output taken with -e into cells (exposed for its own test).
  static std::vector<std::vector<TerminalCell>> ParseEscapedCapture(const std::string& text,
                                                                    int columns, int rows);

 private:
  // Runs tmux with the session's socket; returns its standard output. Throws when tmux fails
  // and `mustSucceed` is set.
  std::string Tmux(const std::vector<std::string>& arguments, bool mustSucceed = true) const;

  TmuxOptions options_;
  std::filesystem::path socketDirectory_;
  std::filesystem::path workingDirectory_;
  bool ownWorkingDirectory_ = false;
  std::filesystem::path pidFile_;
  int programs_ = 0;
};

// Types an entry and Enter, then waits for a text to appear (failing the test when it does not).
inline void Answer(TmuxSession& tmux, const std::string& entry, const std::string& next) {
  tmux.Type(entry);
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText(next)) << "after " << entry << "\n" << tmux.Dump();
}

// The text without its trailing blanks (names on screen are shown so).
inline std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The program under test, for StartProgram (the macro is defined for the test binary).
#ifdef VELMORANT_BINARY
inline std::string VelmorantBinary() {
  return VELMORANT_BINARY;
}

// Starts the program and waits for the main menu, drawn whole.
inline void StartAtMenu(TmuxSession& tmux) {
  tmux.StartProgram(VelmorantBinary());
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
}

// Starts the program, loads the setup file `setupName` (main-menu choice 3) and opens the edit
// screen (choice 2), waiting for `memoLine` in its head and for the screen drawn whole.
inline void StartAtEditScreen(TmuxSession& tmux, const std::string& setupName,
                              const std::string& memoLine) {
  ASSERT_NO_FATAL_FAILURE(StartAtMenu(tmux));
  ASSERT_NO_FATAL_FAILURE(Answer(tmux, "3", "File (E=End):?"));
  ASSERT_NO_FATAL_FAILURE(Answer(tmux, setupName, "Ihre Wahl:"));
  ASSERT_NO_FATAL_FAILURE(Answer(tmux, "2", memoLine));
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
}

// Escape from the edit screen to the main menu, Escape there, and the program's end.
inline void LeaveEditScreenAndProgram(TmuxSession& tmux) {
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForText("Goodbye...")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForProgramEnd());
}
#endif

}  // namespace velmorant::testing

// Skips the current test when tmux is missing.
#define VELMORANT_REQUIRE_TMUX()                                                                  \
  do {                                                                                            \
    if (!::velmorant::testing::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed"; \
  } while (false)
