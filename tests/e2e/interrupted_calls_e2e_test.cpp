// A signal that interrupts a file call (EINTR) is no failure: the real program, with every
// other call on its files made to fail with EINTR by strace, lists, loads, saves a setup,
// copies and inserts as without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "store/memory_file.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant {
namespace {

using namespace testing;

namespace fs = std::filesystem;

TEST(InterruptedCallsEndToEnd, EveryFileCallInterruptedOnceIsMadeAgain) {
  VELMORANT_REQUIRE_TMUX();
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TestProgram scratch;
  const fs::path dir = scratch.Dir();
  const Bytes memory = MakeMemoryFile(8);
  TestProgram::WriteFile(dir / "A.tm", memory);
  const fs::path log = dir.parent_path() / (dir.filename().string() + "-strace.log");

  // Only the calls on the working folder and its files are interrupted (the first, third, ...
  // of them), so that the loader and the terminal start as usual.
  const std::string calls =
      "openat,newfstatat,fstat,lstat,getdents64,statfs,rename,renameat,renameat2,unlink,"
      "unlinkat,readlink,readlinkat,fchmod,fdatasync,fsync,pread64,pwrite64,mkdir,mkdirat";
  std::string paths;
  for (const std::string& p : {dir.string(), std::string("."), std::string("A.tm"),
                               std::string("LIVE.SET"), std::string(".LIVE.SET.velmorant-save")})
    paths += " -P " + p;
  TmuxSession tmux(TmuxOptions{.workingDirectory = dir});
  // The shell says when strace has ended, in a text that its command line does not show.
  tmux.Run("strace -f -o " + log.string() + paths + " -e trace=" + calls + " -e inject=" + calls +
           ":error=EINTR:when=1+2 " + VelmorantBinary() + "; echo strace-$((6*7))-ended");
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  Answer(tmux, "1", "Load into Memo No.");
  Answer(tmux, "1", "Files  (D=Disk/E=End): ?");
  ASSERT_TRUE(tmux.WaitForText("Bytes frei")) << tmux.Dump();
  Answer(tmux, "A", "Ihre Wahl:");
  Answer(tmux, "4", "File (E=End):?");
  Answer(tmux, "LIVE", "Ihre Wahl:");
  Answer(tmux, "2", Trimmed(BankNameFor(8, 1, 1)));
  // Copy sound 1, insert it over sound 2.
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("3=Copy")) << tmux.Dump();
  tmux.Type("3");
  ASSERT_TRUE(tmux.WaitForQuiet()) << tmux.Dump();
  tmux.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("4=Insert")) << tmux.Dump();
  tmux.Type("4");
  // The copied name then stands in the buffer's row and in the rows of sounds 1 and 2.
  const std::string copied = Trimmed(SoundNameFor(8, 1, 1, 1));
  ASSERT_TRUE(tmux.WaitUntil([&](const std::vector<std::string>& rows) {
    return std::count_if(rows.begin(), rows.end(), [&](const std::string& row) {
             return row.find(copied) != std::string::npos;
           }) >= 3;
  })) << tmux.Dump();
  EXPECT_EQ(tmux.Capture().front().find("Fehler"), std::string::npos) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRowText(14, "Ihre Wahl:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("strace-42-ended")) << tmux.Dump();

  const std::string setup = TestProgram::ReadText(dir / "LIVE.SET");
  EXPECT_EQ(setup.substr(0, 11), " 1 \r\nA.tm\r\n");
  const Bytes now = TestProgram::ReadFile(dir / "A.tm");
  EXPECT_EQ(RecordAt(now, RecordPosition(1, 1, 2)), RecordAt(memory, RecordPosition(1, 1, 1)));

  // Each kind of call met an EINTR at least once.
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, int> interrupted;
  std::string line;
  while (std::getline(text, line)) {
    if (line.find("EINTR (Interrupted system call) (INJECTED)") == std::string::npos) continue;
    // "PID call(...": strace pads a short process id with blanks.
    const auto call = line.find_first_not_of(' ', line.find(' '));
    interrupted[line.substr(call, line.find('(') - call)]++;
  }
  std::string seen;
  for (const auto& [call, count] : interrupted) seen += call + ":" + std::to_string(count) + " ";
  std::printf("[eintr] %s\n", seen.c_str());
  for (const char* call : {"openat", "newfstatat", "getdents64", "statfs", "rename", "fdatasync",
                           "pread64", "pwrite64"})
    EXPECT_GT(interrupted[call], 0) << call << " was never interrupted: " << seen;
  fs::remove(log);
}

}  // namespace
}  // namespace velmorant
