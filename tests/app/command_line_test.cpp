// The program's command line, run as the real binary: --help, -h and --version print their
// text and end with 0, anything else is refused with 2; none of them creates a file (in the
// working directory, the home directory or the state directory of the journal) or changes the
// terminal's mode.
#include "app/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/test_program.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;

// A scratch directory with an empty working directory, home and state directory for the run.
struct Scratch {
  TestProgram base;
  fs::path work = base.Dir() / "work";
  fs::path home = base.Dir() / "home";
  fs::path state = base.Dir() / "state";
  fs::path streams = base.Dir() / "streams";
  Scratch() {
    for (const fs::path& d : {work, home, state, streams}) fs::create_directory(d);
  }
  bool LeftEmpty() const { return fs::is_empty(work) && fs::is_empty(home) && fs::is_empty(state); }
};

struct Outcome {
  int exitStatus = -1;  // -1: did not exit normally
  std::string out;
  std::string err;
};

// Runs the program in the scratch working directory with the arguments; standard input is
// /dev/null, standard output and error go to files (or standard output to `stdoutPath`).
Outcome RunProgram(const Scratch& s, const std::vector<std::string>& arguments,
                   const std::string& stdoutPath = "") {
  const fs::path out = stdoutPath.empty() ? s.streams / "out" : fs::path(stdoutPath);
  const fs::path err = s.streams / "err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string binary = std::string(VELMORANT_BINARY);
    argv.push_back(binary.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string home = "HOME=" + s.home.string();
    const std::string state = "XDG_STATE_HOME=" + s.state.string();
    std::vector<const char*> env = {home.c_str(),   state.c_str(),        "TERM=xterm-256color",
                                    "LANG=C.UTF-8", "PATH=/usr/bin:/bin", nullptr};
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || ::chdir(s.work.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execve(argv[0], argv.data(), const_cast<char* const*>(env.data()));
    ::_exit(127);
  }
  Outcome result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (stdoutPath.empty()) result.out = TestProgram::ReadText(out);
  result.err = TestProgram::ReadText(err);
  return result;
}

TEST(CommandLine, EachArgumentGivesItsTextOnItsStreamAndItsExitStatus) {
  const std::string usage = UsageText();
  const std::string version = VersionText();
  const auto refused = [](const std::string& shown) {
    return "velmorant: unknown argument '" + shown + "' (try --help)\n";
  };
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, version, ""},
      {{"--version", "--help"}, 0, version, ""},
      {{"-h", "--version"}, 0, usage, ""},
      {{"--bogus"}, 2, "", refused("--bogus")},
      {{"help"}, 2, "", refused("help")},
      {{"--HELP"}, 2, "", refused("--HELP")},
      {{"-hv"}, 2, "", refused("-hv")},
      {{"--"}, 2, "", refused("--")},
      {{""}, 2, "", refused("")},
      {{"A.tm"}, 2, "", refused("A.tm")},
      {{"--help", "--bogus"}, 2, "", refused("--bogus")},
      {{"--x\x1b[2J\x07"}, 2, "", refused("--x\\x1b[2J\\x07")},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.arguments) label += "'" + a + "' ";
    SCOPED_TRACE(label);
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
  for (const char* piece :
       {"Usage: velmorant [--help | --version]", "takes no arguments", "current directory",
        "$XDG_STATE_HOME/velmorant/journal", "~/.local/state/velmorant/journal", "ESCDELAY", "F1",
        "See velmorant(1)."}) {
    EXPECT_NE(usage.find(piece), std::string::npos) << piece;
  }
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the text ends with a line feed";
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(VersionText(), "velmorant " VELMORANT_VERSION "\n");
  EXPECT_TRUE(std::regex_match(VersionText(), std::regex("velmorant [0-9]+(\\.[0-9]+)+\n")));
}

// A standard output that cannot take the text is reported, not ignored.
TEST(CommandLine, HelpIntoAFullDeviceEndsWithAFailure) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no writable /dev/full";
  Scratch s;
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
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slaveName = ::ptsname(master);
    const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);

    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      const int tty = ::open(slaveName.c_str(), O_RDWR);
      if (tty < 0 || ::chdir(s.work.c_str()) != 0) ::_exit(126);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      ::dup2(tty, 2);
      const std::string home = "HOME=" + s.home.string();
      const std::string state = "XDG_STATE_HOME=" + s.state.string();
      const char* env[] = {home.c_str(), state.c_str(), "TERM=xterm-256color", "LANG=C.UTF-8",
                           nullptr};
      std::string binary = std::string(VELMORANT_BINARY);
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
    for (long n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    ::close(slave);
    ::close(master);

    ASSERT_TRUE(WIFEXITED(status));
    const bool refused = std::string(argument) == "--bogus";
    EXPECT_EQ(WEXITSTATUS(status), refused ? 2 : 0);
    std::string expected = refused ? "velmorant: unknown argument '--bogus' (try --help)\n"
                           : std::string(argument) == "--help" ? UsageText()
                                                               : VersionText();
    // The terminal turns each line feed into CR LF.
    expected = std::regex_replace(expected, std::regex("\n"), "\r\n");
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "a control sequence reached the terminal";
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
