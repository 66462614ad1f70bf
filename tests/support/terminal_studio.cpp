/*
 * Prepares a working directory for the real program and checks the shell around it in tmux.
 * ShellRun is the base of the checks: it types a command line and waits for a result file, which
 * avoids reading output off the screen.
 */
#include "support/terminal_studio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "store/memory_file.h"

namespace velmorant::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Studio::Studio() {
  TestProgram::WriteFile("A.tm", MakeMemoryFile(1));
  TestProgram::WriteFile("clear.snd", Bytes(kRecordLength, 0));
  // One memo, its file name, then 36 zero entries, with CR LF line ends.
  std::string setup = " 1 \r\nA.tm\r\n";
  for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
  TestProgram::WriteText("S.SET", setup);
}

std::string Slice(const Bytes& file, long long position, std::size_t length) {
  const auto at = file.begin() + (position - 1);
  return std::string(at, at + static_cast<long>(length));
}

std::string ShellRun(TmuxSession& tmux, const std::string& commandLine) {
  const fs::path done = tmux.WorkingDirectory() / ".report.done";
  fs::remove(done);
  // The output is renamed when the command has finished, so the awaited file is complete once it
  // appears. The wait is 200 times 25 ms, about five seconds.
  tmux.Run("{ " + commandLine + "; } >.report 2>&1; mv .report .report.done");
  for (int i = 0; i < 200 && !fs::exists(done); ++i) std::this_thread::sleep_for(25ms);
  if (!fs::exists(done)) return "(the command did not run)\n" + tmux.Dump();
  std::string out = TestProgram::ReadText(done);
  fs::remove(done);
  return out;
}

const std::string kLineMode =
    "stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e icanon -e isig -e opost -e icrnl | sort | tr "
    "'\\n' ' '";

void ExpectTerminalGivenBack(TmuxSession& tmux, int status) {
  // This has to come first, since any later command would replace the status in $?.
  EXPECT_EQ(ShellRun(tmux, "echo $?"), std::to_string(status) + "\n");
  EXPECT_EQ(ShellRun(tmux, kLineMode), "echo icanon icrnl isig opost ");
  EXPECT_TRUE(tmux.Cursor().visible);
  tmux.Run("clear");
  ASSERT_TRUE(tmux.WaitForRowText(1, "$")) << tmux.Dump();
  // The quotes keep "pastedtext" out of the echoed command line, so finding it proves that the
  // shell ran the paste.
  tmux.Paste("echo pasted''text");
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(tmux.WaitForRowText(2, "pastedtext")) << "bracketed paste still on\n" << tmux.Dump();
}

}  // namespace velmorant::testing
