// The program's command line, run as the real binary: --help, -h and --version print their
// text and end with 0, anything else is refused with 2; none of them creates a file (in the
// working directory, the home directory or the state directory of the journal) or changes the
// terminal's mode.
#include "app/command_line.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "editor/edit_screen.h"
#include "editor/transfer.h"
#include "store/memory_file.h"
#include "store/memory_layout.h"
#include "support/scratch_locale.h"
#include "support/test_program.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;

// Each row runs the real binary once and checks both streams in full, so a text sent to the wrong
// stream fails twice: once where it is missing and once where it turned up.
TEST(CommandLine, EachArgumentGivesItsTextOnItsStreamAndItsExitStatus) {
  const std::string usage = UsageText();
  const std::string version = VersionText();
  // Takes the argument in the form the message prints it, with control bytes and bytes that are no
  // UTF-8 already written out as \x and two hex digits.
  const auto refused = [](const std::string& shown) {
    return "velmorant: unknown argument '" + shown + "' (try --help)\n";
  };
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err;
  };
  // The rows with two arguments pin the order of the rules. Among known options the first decides,
  // so "-V -h" gives the version and "-h --version" the usage; one unknown argument refuses the
  // whole line, so "--help list" prints no usage and names "list". Some literals are split after
  // \x9b because a hex escape takes in every hex digit that follows, and the 2 of "2J" would
  // become part of it.
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"-V", "-h"}, 0, version, ""},
      {{"-v"}, 2, "", refused("-v")},
      {{"--version", "--help"}, 0, version, ""},
      {{"-h", "--version"}, 0, usage, ""},
      {{"--bogus"}, 2, "", refused("--bogus")},
      {{"help"}, 2, "", refused("help")},
      {{"--HELP"}, 2, "", refused("--HELP")},
      {{"-hv"}, 2, "", refused("-hv")},
      {{"--"}, 2, "", refused("--")},
      {{""}, 2, "", refused("")},
      {{"A.tm"}, 2, "", refused("A.tm")},
      {{"history"}, 1, "", ""},  // no journal yet: no change, and none is made
      {{"--help", "list"}, 2, "", refused("list")},
      {{"--help", "--bogus"}, 2, "", refused("--bogus")},
      {{"--x\x1b[2J\x07"}, 2, "", refused("--x\\x1b[2J\\x07")},
      // C1 controls (CSI) as a Latin-1 byte or as UTF-8, and bytes that are no UTF-8; a letter
      // in UTF-8 stays as it is.
      {{"--x\x9b"
        "2J"},
       2,
       "",
       refused("--x\\x9b2J")},
      {{"--x\xc2\x9b"
        "2J"},
       2,
       "",
       refused("--x\\xc2\\x9b2J")},
      {{"--Kl\xe4nge"}, 2, "", refused("--Kl\\xe4nge")},
      {{"--Kl\xc3\xa4nge"}, 2, "", refused("--Kl\xc3\xa4nge")},
  };
  for (const Case& c : cases) {
    std::string label;
    // The quotes keep the row with the empty argument visible in a failure message, as ''.
    for (const std::string& a : c.arguments) label += "'" + a + "' ";
    SCOPED_TRACE(label);
    // A new scratch place for each row, so that a file made by one run cannot fail the check of a
    // later one.
    Scratch s;
    const Outcome o = RunProgram(s, c.arguments);
    EXPECT_EQ(o.exitStatus, c.exitStatus);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_TRUE(s.LeftEmpty()) << "a file was created";
  }
}

TEST(CommandLine, TheUsageTextSaysWhatTheProgramNeedsAndTheVersionIsTheProjects) {
  const std::string usage = UsageText();
  // Looks for pieces only, so the wording around them can change without touching this test.
  for (const char* piece :
       {"Usage: velmorant [-h | --help | -V | --version]", "velmorant list FILE.tm",
        "velmorant find TEXT [FOLDER]", "velmorant same FILE.tm USER BANK SOUND [FOLDER]",
        "velmorant dups [FOLDER]", "velmorant diff A.tm B.tm", "velmorant history",
        "Without arguments it runs on the terminal", "current directory",
        "$XDG_STATE_HOME/velmorant/journal", "~/.local/state/velmorant/journal", "ESCDELAY", "F1",
        "See velmorant(1)."}) {
    EXPECT_NE(usage.find(piece), std::string::npos) << piece;
  }
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    // This has to be an ASSERT: with no line feed left, end is npos, end + 1 wraps to 0, and the
    // loop would start over without end.
    ASSERT_NE(end, std::string::npos) << "the text ends with a line feed";
    // The length leaves out the line feed, so a line may fill all 80 columns. It counts bytes, not
    // characters.
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(VersionText(), "velmorant " VELMORANT_VERSION "\n");
  // At least one dot with digits after it is required: "1.0" passes, "1" alone does not.
  EXPECT_TRUE(std::regex_match(VersionText(), std::regex("velmorant [0-9]+(\\.[0-9]+)+\n")));
}

// A standard output that cannot take the text is reported, not ignored.
TEST(CommandLine, HelpIntoAFullDeviceEndsWithAFailure) {
  // Writes to /dev/full fail with ENOSPC, which is the "No space left on device" in the message
  // below. Systems without the device skip the test.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no writable /dev/full";
  Scratch s;
  // The third argument is where standard output goes, so only the exit status and standard error
  // are left to check.
  const Outcome o = RunProgram(s, {"--help"}, "/dev/full");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.err, "velmorant: cannot write to standard output: No space left on device\n");
  EXPECT_TRUE(s.LeftEmpty());
}

// On a terminal: the text arrives as it is (no control sequence before or after it) and the
// terminal's mode is the same afterwards.
TEST(CommandLine, OnATerminalTheTextArrivesPlainAndTheModeStaysAsItWas) {
  for (const char* argument : {"--help", "--version", "--bogus"}) {
    SCOPED_TRACE(argument);
    Scratch s;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process
    // itself.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The other end can be opened only after both grantpt and unlockpt.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slaveName = ::ptsname(master);
    // The parent holds this end open until the child is gone, so that the mode can be read from
    // the same terminal before and after the run.
    const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);

    const pid_t pid = ::fork();
    // The child leaves through _exit on every failure, so the test framework's clean-up and
    // buffered output inherited from the parent are not run a second time.
    if (pid == 0) {
      ::setsid();
      // After setsid the child has no controlling terminal, and without O_NOCTTY this open lets
      // the terminal become one, as in a real session.
      const int tty = ::open(slaveName.c_str(), O_RDWR);
      // 126 here and 127 after a failed exec differ from the 0 and 2 expected below, so a broken
      // set-up shows as a wrong exit status.
      if (tty < 0 || ::chdir(s.work.c_str()) != 0) ::_exit(126);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      ::dup2(tty, 2);
      const std::string home = "HOME=" + s.home.string();
      const std::string state = "XDG_STATE_HOME=" + s.state.string();
      // This is the whole environment of the child, so nothing set for the test run leaks in. Both
      // directories lie in the scratch place, where LeftEmpty can notice a journal.
      const char* env[] = {home.c_str(), state.c_str(), "TERM=xterm-256color", "LANG=C.UTF-8",
                           nullptr};
      std::string binary = std::string(VELMORANT_BINARY);
      // execve takes pointers to non-const characters, so the argument is copied into a string
      // that owns writable memory.
      std::string arg = argument;
      char* argv[] = {binary.data(), arg.data(), nullptr};
      ::execve(argv[0], argv, const_cast<char* const*>(env));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string shown;
    char buffer[4096];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // The parent's own end is still open, so a blocking read would wait forever once the text is
    // drained; with O_NONBLOCK it returns -1 and the loop ends.
    for (long n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    ::close(slave);
    ::close(master);

    ASSERT_TRUE(WIFEXITED(status));
    const bool refused = std::string(argument) == "--bogus";
    EXPECT_EQ(WEXITSTATUS(status), refused ? 2 : 0);
    // Both output streams of the child are this terminal, so the refusal is read from the same
    // place as the other texts.
    std::string expected = refused ? "velmorant: unknown argument '--bogus' (try --help)\n"
                           : std::string(argument) == "--help" ? UsageText()
                                                               : VersionText();
    // The terminal turns each line feed into CR LF.
    expected = std::regex_replace(expected, std::regex("\n"), "\r\n");
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "a control sequence reached the terminal";
    // The four flag words and the control characters are compared; the line speeds are not.
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc));
    EXPECT_TRUE(s.LeftEmpty()) << "a file was created";
  }
}

}  // namespace
}  // namespace velmorant::testing
