// Named pipes (FIFOs) given where the program expects a file. Opening one the usual way waits
// until another process opens its other end, which nobody does: the program would hang and
// everything loaded would be lost with it. Every dialog must come back at once with the error
// screen ("Geräte-E/A-Fehler", 57), the main menu after it, and the tables as they were.
// Each case runs in a child process under an alarm, so an open that blocks fails the case
// instead of hanging the test run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/failure.h"
#include "store/load_memo.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::MakeMemoryFile;
using testing::RecordOf;
using testing::TestProgram;

constexpr int kBlockedSeconds = 10;  // far beyond any dialog; only a blocked open gets there

struct Outcome {
  int code = -1;           // the code on the first error screen, -1 for none
  bool menuAfter = false;  // the main menu came right after it
  bool kept = false;       // memo 1, the bookmarks and the buffer are as they were
  int status = 0;          // how the child ended
};

// The parts of the tables that no failed open may touch: memo 1, the bookmarks, the buffer.
std::string Loaded(const ProgramState& st) {
  std::ostringstream o;
  const Memo& m = st.memoTable.memos[1];
  o << m.fileName << '|';
  for (const auto& n : m.bankNames) o << n;
  for (const auto& n : m.soundNames) o << n;
  for (const Bookmark& b : st.bookmarks.slots) o << b.memo << b.user << b.bank << b.sound << ',';
  const CopyBuffer& c = st.copyBuffer;
  o << c.name << (c.Sound() ? std::string(c.Sound()->begin(), c.Sound()->end()) : "none")
    << c.originFile << c.origin.memo << c.origin.user << c.origin.bank << c.origin.sound
    << c.locked;
  return o.str();
}

// Memo 1 loaded from A.tm, a bookmark and a filled buffer.
void Arrange(TestProgram& t) {
  TestProgram::WriteFile("A.tm", MakeMemoryFile(1));
  ProgramState& st = t.state;
  st.memoTable.memoCount = 1;
  st.memoTable.memos[1].fileName = "A.tm";
  st.editor.memo = 1;
  ReadMemoNames(t.program);
  st.editor.user = 2;
  st.editor.bank = 3;
  st.editor.sound = 4;
  st.bookmarks.slots[2] = Bookmark{1, 2, 3, 4};
  st.copyBuffer.TakeOrigin({1, 1, 1, 1}, "Buffered sound  ", "A.tm");
  st.copyBuffer.HoldSound(RecordOf(0x5a));
}

// Runs `run` in a child under an alarm; the child reports what its screens showed.
Outcome InChild(TestProgram& t, const std::function<void()>& run) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ::alarm(kBlockedSeconds);
    const std::string before = Loaded(t.state);
    t.console.keepSnapshots = true;
    run();
    Outcome out;
    const testing::ErrorScreenSeen seen = testing::FirstErrorScreen(t.console.snapshots);
    out.code = seen.code;
    out.menuAfter = seen.menuAfter;
    out.kept = Loaded(t.state) == before;
    (void)!::write(fds[1], &out, sizeof out);
    ::_exit(0);
  }
  ::close(fds[1]);
  Outcome out;
  if (::read(fds[0], &out, sizeof out) != static_cast<ssize_t>(sizeof out)) out = {};
  ::close(fds[0]);
  ::waitpid(child, &out.status, 0);
  return out;
}

void ExpectRefused(const Outcome& out) {
  ASSERT_FALSE(WIFSIGNALED(out.status) && WTERMSIG(out.status) == SIGALRM)
      << "the open blocked: still waiting after " << kBlockedSeconds << " s";
  ASSERT_TRUE(WIFEXITED(out.status)) << "the child ended abnormally: " << out.status;
  EXPECT_EQ(out.code, code::kDeviceIo);
  EXPECT_TRUE(out.menuAfter) << "the main menu follows the error screen";
  EXPECT_TRUE(out.kept) << "memo 1, the bookmarks and the buffer are kept";
}

TEST(NamedPipes, EveryDialogRefusesAPipeAtOnceAndKeepsWhatWasLoaded) {
  struct Case {
    const char* label;
    const char* pipe;  // the FIFO made in the working directory
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::string>> links = {};  // name, target
    std::string setup = {};  // a setup file "list.SET" with this text
  };
  std::string listing = " 2 \r\nA.tm\r\npipe.tm\r\n";
  for (int i = 0; i < 36; ++i) listing += " 0 \r\n";
  const Case cases[] = {
      {"Load Setup", "pipe.SET", {"3", "RET", "pipe", "RET"}},
      {"Save Setup", "pipe.SET", {"4", "RET", "pipe", "RET"}},
      {"Save Setup through a link",
       "pipe.SET",
       {"4", "RET", "link", "RET"},
       {{"link.SET", "pipe.SET"}}},
      {"Load Memo", "pipe.tm", {"1", "RET", "2", "RET", "pipe", "RET"}},
      {"a memory file in a setup", "pipe.tm", {"3", "RET", "list", "RET"}, {}, listing},
      {"Load Sound", "pipe.SND", {"2", "RET", "RET", "7", "pipe", "RET"}},
      {"Save Sound", "pipe.SND", {"2", "RET", "RET", "8", "pipe", "RET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestProgram t;
    Arrange(t);
    ASSERT_EQ(::mkfifo(c.pipe, 0644), 0);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, name);
    if (!c.setup.empty()) TestProgram::WriteText("list.SET", c.setup);
    std::vector<std::string> keys = c.keys;
    for (const char* k : {" ", "ESC"}) keys.push_back(k);
    t.console.Type(keys);
    ExpectRefused(InChild(t, [&] { t.Call(MainMenu); }));
    EXPECT_TRUE(fs::is_fifo(c.pipe)) << "the pipe is still the pipe";
    for (const auto& [name, target] : c.links) EXPECT_TRUE(fs::is_symlink(name));
  }
}

// The clear template is read at start-up; a pipe there ends on the error screen too, and the
// main menu comes after it.
TEST(NamedPipes, AClearTemplateThatIsAPipeEndsOnTheErrorScreenAtStartUp) {
  TestProgram t;
  ASSERT_EQ(::mkfifo("clear.snd", 0644), 0);
  t.console.Type({" ", "ESC"});
  Outcome out = InChild(t, [&] { t.Run(); });
  ASSERT_TRUE(WIFEXITED(out.status)) << "blocked or killed: " << out.status;
  EXPECT_EQ(out.code, code::kDeviceIo);
  EXPECT_TRUE(out.menuAfter);
}

}  // namespace
}  // namespace velmorant
