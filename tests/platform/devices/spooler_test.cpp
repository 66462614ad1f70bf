// The spooler printer against stand-in lp commands on a search path of the test's own: one
// that records what it receives, ones that fail, one that hangs, and none at all.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/spooler_printer.h"
#include "platform/failure.h"
#include "support/test_program.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::optional<int> FailureCodeOf(SpoolerPrinter& printer, const std::string& job) {
  try {
    printer.Print(job);
  } catch (const Failure& failure) {
    return failure.Code();
  }
  return std::nullopt;
}

int OpenDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

// Whether a child of this process has been reaped: waiting for it finds no such child.
bool Reaped(pid_t pid) {
  int status;
  return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Whether a process has ended: gone, or a zombie waiting for its new parent to reap it.
bool ProcessEnded(pid_t pid) {
  for (int tries = 0; tries < 200; ++tries) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

class SpoolerTest : public ::testing::Test {
 protected:
  SpoolerTest() {
    bin_ = t.Dir() / "bin";
    fs::create_directories(bin_);
  }
  // A stand-in lp: a shell script in the test's search-path directory.
  void StandIn(const std::string& body, fs::perms mode = fs::perms::owner_all) {
    const fs::path lp = bin_ / "lp";
    TestProgram::WriteText(lp, "#!/bin/sh\necho $$ > '" + In("lp.pid") + "'\n" + body + "\n");
    fs::permissions(lp, mode);
  }
  // Whether the last stand-in started has ended and was reaped.
  bool LpReaped() {
    if (!fs::exists(t.Dir() / "lp.pid")) return false;
    const pid_t pid = std::stoi(Recorded("lp.pid"));
    fs::remove(t.Dir() / "lp.pid");
    return Reaped(pid) && ProcessEnded(pid);
  }
  SpoolerPrinter Printer(milliseconds timeout = milliseconds(5000)) {
    return SpoolerPrinter("/nonexistent:" + bin_.string(), timeout);
  }
  std::string Recorded(const std::string& name) { return TestProgram::ReadText(t.Dir() / name); }
  std::string In(const std::string& name) { return (t.Dir() / name).string(); }

  TestProgram t;
  fs::path bin_;
};

TEST_F(SpoolerTest, JobReachesLpOnItsInputWithNoArguments) {
  StandIn("echo $# \"$@\" > '" + In("args") + "'\n" +        //
          "env > '" + In("env") + "'\n" +                    //
          "cat > '" + In("job") + "'\n" +                    //
          "echo 'request id is Stand-In-1 (1 file(s))'\n" +  //
          "echo 'lp: a remark' >&2");
  std::string job;
  for (int i = 0; i < 4; ++i) job += std::string(59, 'x') + "\xe2\x99\x80\r\n" + "\f";
  job += std::string(200000, 'y');  // larger than a pipe holds at once

  const int descriptorsBefore = OpenDescriptors();
  // lp's output must reach neither the screen's terminal nor the program's error output.
  const fs::path captured = t.Dir() / "captured";
  const int capture = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(capture, 0);
  const int savedOut = ::dup(1), savedErr = ::dup(2);
  ::dup2(capture, 1);
  ::dup2(capture, 2);
  SpoolerPrinter printer = Printer();
  const std::optional<int> code = FailureCodeOf(printer, job);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  ::close(capture);

  EXPECT_EQ(code, std::nullopt);
  EXPECT_EQ(Recorded("job"), job);
  EXPECT_EQ(Recorded("args"), "0\n");
  EXPECT_EQ(TestProgram::ReadText(captured), "");
  const std::string env = Recorded("env");
  EXPECT_NE(env.find("LC_MESSAGES=C\n"), std::string::npos);
  EXPECT_EQ(env.find("LC_ALL="), std::string::npos);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  EXPECT_TRUE(LpReaped());
}

TEST_F(SpoolerTest, LpIsTakenFromTheProcessSearchPathByDefault) {
  StandIn("cat > '" + In("job") + "'");
  const std::string previous = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nonexistent:" + bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  SpoolerPrinter printer;
  const std::optional<int> code = FailureCodeOf(printer, "page\r\n\f");
  ::setenv("PATH", previous.c_str(), 1);
  EXPECT_EQ(code, std::nullopt);
  EXPECT_EQ(Recorded("job"), "page\r\n\f");
}

TEST_F(SpoolerTest, LpFailuresBecomePrinterCodes) {
  struct Case {
    const char* what;
    std::string script;
    int code;
  };
  const Case cases[] = {
      {"no default destination",
       "cat >/dev/null\necho 'lp: Error - No default destination.' >&2\nexit 1",
       code::kDeviceUnavailable},
      {"no default destination, other wording",
       "echo 'lp: error - no default destination available.' >&2\nexit 1",
       code::kDeviceUnavailable},
      {"job refused",
       "cat >/dev/null\necho 'lp: Error - The printer or class does not exist.' >&2\nexit 1",
       code::kDeviceFault},
      {"silent error status", "cat >/dev/null\nexit 3", code::kDeviceFault},
      {"killed by a signal", "cat >/dev/null\nkill -TERM $$", code::kDeviceFault},
      // Ends before reading: the program must survive the broken pipe and take the status.
      {"ends without reading", "exit 2", code::kDeviceFault},
  };
  const std::string bigJob(1 << 20, 'z');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandIn(c.script);
    SpoolerPrinter printer = Printer();
    EXPECT_EQ(FailureCodeOf(printer, bigJob), c.code);
    EXPECT_TRUE(LpReaped());
  }
}

TEST_F(SpoolerTest, LpThatEndsWithoutReadingButSucceedsIsNoFailure) {
  StandIn("exit 0");
  SpoolerPrinter printer = Printer();
  EXPECT_EQ(FailureCodeOf(printer, std::string(1 << 20, 'z')), std::nullopt);
  EXPECT_TRUE(LpReaped());
}

TEST_F(SpoolerTest, MissingOrUnusableLpIsDeviceUnavailable) {
  SpoolerPrinter printer = Printer();
  EXPECT_EQ(FailureCodeOf(printer, "x"), code::kDeviceUnavailable) << "no lp at all";

  StandIn("exit 0", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FailureCodeOf(printer, "x"), code::kDeviceUnavailable) << "lp not executable";

  fs::remove(bin_ / "lp");
  fs::create_directory(bin_ / "lp");
  EXPECT_EQ(FailureCodeOf(printer, "x"), code::kDeviceUnavailable) << "lp is a directory";

  // An lp in the current directory (where the user's files are) is never used, even when the
  // search path names the current directory.
  fs::remove(bin_ / "lp");
  TestProgram::WriteText(t.Dir() / "lp", "#!/bin/sh\ntouch '" + In("ran") + "'\n");
  fs::permissions(t.Dir() / "lp", fs::perms::owner_all);
  for (const char* path : {".", "", "bin/..", ":"}) {
    SpoolerPrinter relative(path, milliseconds(5000));
    EXPECT_EQ(FailureCodeOf(relative, "x"), code::kDeviceUnavailable) << "path '" << path << "'";
  }
  EXPECT_FALSE(fs::exists(t.Dir() / "ran"));
}

TEST_F(SpoolerTest, HangingLpTimesOutAndIsEndedWithWhatItStarted) {
  struct Case {
    const char* what;
    std::string script;
    std::size_t jobSize;
  };
  const std::string helper = "sleep 30 &\necho $! > '" + In("helper") + "'\nwait";
  const Case cases[] = {
      {"reads the job, never ends", "cat >/dev/null\n" + helper, 1000},
      {"never reads the job", helper, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(t.Dir() / "helper");
    StandIn(c.script);
    SpoolerPrinter printer = Printer(milliseconds(500));
    EXPECT_EQ(FailureCodeOf(printer, std::string(c.jobSize, 'h')), code::kDeviceTimeout);
    EXPECT_TRUE(LpReaped()) << "lp was not ended and reaped";
    ASSERT_TRUE(fs::exists(t.Dir() / "helper")) << "the stand-in did not start its helper";
    EXPECT_TRUE(ProcessEnded(std::stoi(Recorded("helper")))) << "lp's own child survived";
  }
}

// Makes every later pidfd_open of this process and its children fail with ENOSYS, as on a
// kernel that has no process descriptors.
bool RefuseProcessDescriptors() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// lp ends (or hangs) after it has closed its error output, so what is left is the wait for it
// to end. Without process descriptors the wait still sees lp end, or times out and ends it.
TEST_F(SpoolerTest, WaitForLpWorksWithoutProcessDescriptors) {
  struct Case {
    const char* what;
    std::string script;
    int code;  // the failure code, 0 for none
  };
  const Case cases[] = {
      {"ends after a while", "exec 2>&-\ncat >/dev/null\nsleep 0.3\nexit 0", 0},
      {"ends with an error after a while", "exec 2>&-\ncat >/dev/null\nsleep 0.3\nexit 1",
       code::kDeviceFault},
      {"never ends", "exec 2>&-\ncat >/dev/null\nsleep 30", code::kDeviceTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandIn(c.script);
    // In a child process, so that the refusal does not outlive the case.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!RefuseProcessDescriptors() || ::syscall(SYS_pidfd_open, ::getpid(), 0) >= 0 ||
          errno != ENOSYS) {
        ::_exit(100);
      }
      SpoolerPrinter printer = Printer(milliseconds(2000));
      const std::optional<int> code = FailureCodeOf(printer, "page\r\n\f");
      ::_exit(code ? *code : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "pidfd_open could not be refused";
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    const pid_t lp = std::stoi(Recorded("lp.pid"));
    EXPECT_TRUE(ProcessEnded(lp)) << "lp was not ended";
  }
}

}  // namespace
}  // namespace velmorant::testing

namespace velmorant::testing {
namespace {

// The system's own lp with no scheduler to reach reports no default destination, in German
// when the user's locale asks for it; the printer must still see it as 68, not as 25.
TEST(SystemLpTest, NoSchedulerIsDeviceUnavailableWhateverTheLanguage) {
  const std::string lp = FindOnSearchPath("lp", "/usr/bin:/bin");
  if (lp.empty()) GTEST_SKIP() << "no lp installed in /usr/bin or /bin (the CUPS client)";
  TestProgram t;
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"CUPS_SERVER", "LANG", "LC_ALL", "LC_MESSAGES"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  ::setenv("CUPS_SERVER", (t.Dir() / "no-scheduler.sock").c_str(), 1);
  for (const char* language : {"C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(language);
    ::setenv("LANG", language, 1);
    ::setenv("LC_ALL", language, 1);
    ::setenv("LC_MESSAGES", language, 1);
    SpoolerPrinter printer("/usr/bin:/bin", milliseconds(10000));
    EXPECT_EQ(FailureCodeOf(printer, "page\r\n\f"), code::kDeviceUnavailable);
  }
  for (const Saved& s : saved) {
    if (s.value) {
      ::setenv(s.name, s.value->c_str(), 1);
    } else {
      ::unsetenv(s.name);
    }
  }
}

}  // namespace
}  // namespace velmorant::testing
