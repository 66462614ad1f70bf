#pragma once
// The real program in a tmux session as a user meets it: a working directory to start it in,
// the way into its edit screen, and the shell around it, which must get the terminal back.

#include <cstddef>
#include <filesystem>
#include <string>

#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant::testing {

// A working directory with one memory file, A.tm, and the setup S.SET that loads it.
struct Studio {
  TestProgram scratch;
  Studio();
  std::filesystem::path Dir() const { return scratch.Dir(); }
  Bytes Memory() const { return TestProgram::ReadFile(scratch.Dir() / "A.tm"); }
};

// `length` bytes of a file from the 1-based `position`, as text.
std::string Slice(const Bytes& file, long long position, std::size_t length);

// Runs a command line in the shell and returns what it wrote (both streams), through a file
// that appears only when the line has run. `$?` at its start is the status of the line before.
std::string ShellRun(TmuxSession& tmux, const std::string& commandLine);

// A command line that prints which of echo, icanon, isig, opost and icrnl the terminal has on.
extern const std::string kLineMode;

// Right after the program: its exit status, the terminal in line mode with echo, the cursor
// shown, and bracketed paste off (pasted text reaches the shell without markers).
void ExpectTerminalGivenBack(TmuxSession& tmux, int status);

// The setup loaded and the edit screen open on memo 1, user 1, bank 1, sound 1 (inline, as
// StartAtMenu, which needs the program that only the test binary knows).
#ifdef VELMORANT_BINARY
inline void StartInEditScreen(TmuxSession& tmux) {
  StartAtMenu(tmux);
  Answer(tmux, "3", "File (E=End):?");
  Answer(tmux, "S", "Ihre Wahl:");
  Answer(tmux, "2", "MEMO: 1 of 1");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
}
#endif

}  // namespace velmorant::testing
