// Printing through a real spooler: a CUPS scheduler of the test's own (its own configuration,
// spool and socket in a temporary directory, so a system scheduler is left alone) with a PDF
// queue as its default destination. The memo printed through SpoolerPrinter must come out as
// a PDF of exactly four pages: the text filter turned the form feeds into page breaks.
//
// The packages it needs (cups, printer-driver-cups-pdf, poppler-utils) are installed with
// apt-get when missing; where that cannot happen the test is skipped and says why. Since it
// changes the machine, it runs only with VELMORANT_SYSTEM_TESTS=1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "editor/print.h"
#include "platform/devices/spooler_printer.h"
#include "platform/failure.h"
#include "support/system_tests.h"
#include "support/test_program.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts a command (no shell) with its output appended to a log file. A command started with
// `endWithTest` is ended when the test process dies, so a test killed by its runner's time
// limit leaves no scheduler behind; apt-get is never started that way.
pid_t Start(const std::vector<std::string>& argv, const fs::path& log, bool endWithTest = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (endWithTest && (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)) {
    ::_exit(127);
  }
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in < 0 || out < 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Waits for a started command; kills it when it runs past the time allowed.
std::optional<int> Finish(pid_t pid, std::chrono::seconds allowed) {
  if (pid < 0) return std::nullopt;
  const auto deadline = Clock::now() + allowed;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

bool RunCommand(const std::vector<std::string>& argv, const fs::path& log,
                std::chrono::seconds allowed = 60s) {
  return Finish(Start(argv, log), allowed) == 0;
}

std::string Tail(const fs::path& file, std::size_t bytes = 2000) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

const char* const kNeeded[] = {
    "/usr/sbin/cupsd",
    "/usr/sbin/lpadmin",
    "/usr/bin/lp",
    "/usr/bin/lpstat",
    "/usr/bin/pdfinfo",
    "/usr/lib/cups/backend/cups-pdf",
    "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd",
    "/usr/lib/cups/filter/texttopdf",
};

std::string Missing() {
  std::string missing;
  for (const char* file : kNeeded) {
    if (!fs::exists(file)) missing += std::string(missing.empty() ? "" : ", ") + file;
  }
  return missing;
}

// Installs the packages when something is missing. Returns why it could not, or empty.
std::string EnsurePackages(const fs::path& log) {
  if (Missing().empty()) return "";
  if (::access("/usr/bin/apt-get", X_OK) != 0) return "no apt-get to install " + Missing();
  ::setenv("DEBIAN_FRONTEND", "noninteractive", 1);
  const std::vector<std::string> install = {"apt-get",
                                            "install",
                                            "-y",
                                            "-q",
                                            "--no-install-recommends",
                                            "cups",
                                            "printer-driver-cups-pdf",
                                            "poppler-utils"};
  // A package list may be missing or stale; one update, then the install once more.
  if (!RunCommand(install, log, 900s)) {
    if (RunCommand({"apt-get", "update", "-q"}, log, 300s)) RunCommand(install, log, 900s);
  }
  if (!Missing().empty()) {
    return "the packages could not be installed (missing: " + Missing() + "); apt-get said:\n" +
           Tail(log);
  }
  return "";
}

class SystemTestRealSpooler : public ::testing::Test {
 protected:
  void SetUp() override {
    VELMORANT_REQUIRE_SYSTEM_TESTS(
        "installs cups when it is missing, writes below /etc/cups and starts a scheduler");
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root: installs packages when missing, and the PDF backend of its "
                      "own scheduler runs only as root";
    }
    std::string pattern = (fs::temp_directory_path() / "velmorant-cups-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) GTEST_SKIP() << "no temporary directory";
    dir_ = pattern;
    // The scheduler's filters run as its own user and must reach the spool.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const std::string why = EnsurePackages(dir_ / "apt.log");
    if (!why.empty()) GTEST_SKIP() << why;
    queue_ = "velmorant-test-" + std::to_string(::getpid());
  }

  void TearDown() override {
    if (cupsd_ > 0) {
      ::kill(cupsd_, SIGTERM);
      (void)Finish(cupsd_, 10s);  // reaped, or killed and reaped when it does not stop
      cupsd_ = -1;
    }
    if (!pdfConfig_.empty()) fs::remove(pdfConfig_);
    if (serverSet_ && hadServer_) ::setenv("CUPS_SERVER", previousServer_.c_str(), 1);
    if (serverSet_ && !hadServer_) ::unsetenv("CUPS_SERVER");
    std::error_code ec;
    if (!dir_.empty() && !::testing::Test::HasFailure()) fs::remove_all(dir_, ec);
  }

  // A scheduler of the test's own, listening only on a socket in the temporary directory.
  bool StartScheduler() {
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd", "out"}) {
      fs::create_directories(dir_ / sub);
    }
    fs::permissions(dir_ / "out", fs::perms::all);
    socket_ = dir_ / "cups.sock";
    WriteText(dir_ / "cupsd.conf",
              "Listen " + socket_.string() +
                  "\n"
                  "LogLevel info\n"
                  "Browsing No\n"
                  "WebInterface No\n"
                  "DefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                  "</Policy>\n");
    WriteText(dir_ / "cups-files.conf",
              "ServerRoot " + dir_.string() + "\nRequestRoot " + (dir_ / "spool").string() +
                  "\nTempDir " + (dir_ / "spool/tmp").string() + "\nCacheDir " +
                  (dir_ / "cache").string() + "\nStateDir " + (dir_ / "state").string() +
                  "\nAccessLog " + (dir_ / "log/access_log").string() + "\nErrorLog " +
                  (dir_ / "log/error_log").string() + "\nPageLog " +
                  (dir_ / "log/page_log").string() + "\nPrintcap " + (dir_ / "printcap").string() +
                  "\nSystemGroup root\nFileDevice No\nSandboxing Relaxed\n");
    const char* previous = std::getenv("CUPS_SERVER");
    hadServer_ = previous != nullptr;
    if (previous) previousServer_ = previous;
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    serverSet_ = true;

    cupsd_ = Start({"/usr/sbin/cupsd", "-f", "-c", (dir_ / "cupsd.conf").string(), "-s",
                    (dir_ / "cups-files.conf").string()},
                   dir_ / "cupsd.out", true);
    if (cupsd_ < 0) return false;
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
      if (RunCommand({"lpstat", "-r"}, dir_ / "lpstat.log", 10s)) return true;
      int status;
      if (::waitpid(cupsd_, &status, WNOHANG) == cupsd_) {
        cupsd_ = -1;
        return false;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // A PDF queue whose files land in out/ of the temporary directory. cups-pdf reads its
  // settings from the system's configuration directory only, choosing the file by the name in
  // the device URI, so the queue gets a file of its own there, removed when the test ends.
  bool AddPdfQueue() {
    pdfConfig_ = fs::path("/etc/cups") / ("cups-pdf-" + queue_ + ".conf");
    fs::create_directories(dir_ / "pdfspool");
    WriteText(pdfConfig_, "Out " + (dir_ / "out").string() + "\nSpool " +
                              (dir_ / "pdfspool").string() + "\nAnonDirName " +
                              (dir_ / "out").string() + "\nLog " + (dir_ / "log").string() +
                              "\nLogType 7\n");
    const fs::path log = dir_ / "lpadmin.log";
    // A scheduler that has just answered can still refuse a connection for a moment while it
    // settles (seen on a loaded machine), so each step gets a few tries.
    auto withRetries = [&](const std::vector<std::string>& argv) {
      for (int attempt = 0; attempt < 10; ++attempt) {
        if (RunCommand(argv, log)) return true;
        std::this_thread::sleep_for(300ms);
      }
      return false;
    };
    return withRetries({"lpadmin", "-p", queue_, "-E", "-v", "cups-pdf:/" + queue_, "-P",
                        "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}) &&
           withRetries({"lpadmin", "-d", queue_});
  }

  std::optional<fs::path> WaitForPdf(std::chrono::seconds allowed) {
    const auto deadline = Clock::now() + allowed;
    while (Clock::now() < deadline) {
      // Done when the queue has no job left and a PDF is there.
      std::optional<fs::path> pdf;
      for (const auto& entry : fs::recursive_directory_iterator(dir_ / "out")) {
        if (entry.path().extension() == ".pdf") pdf = entry.path();
      }
      const fs::path jobs = dir_ / "jobs.txt";
      fs::remove(jobs);
      if (pdf && RunCommand({"lpstat", "-o"}, jobs, 10s) && fs::file_size(jobs) == 0) return pdf;
      std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
  }

  std::string Diagnostics() {
    std::string text = "\n--- cupsd error_log:\n" + Tail(dir_ / "log/error_log", 4000) +
                       "\n--- cupsd output:\n" + Tail(dir_ / "cupsd.out");
    for (const auto& entry : fs::directory_iterator(dir_ / "log")) {
      if (entry.path().filename().string().starts_with("cups-pdf")) {
        text += "\n--- " + entry.path().filename().string() + ":\n" + Tail(entry.path());
      }
    }
    return text + "\n(kept in " + dir_.string() + ")";
  }

  fs::path dir_;
  fs::path socket_;
  fs::path pdfConfig_;
  std::string queue_;
  pid_t cupsd_ = -1;
  bool serverSet_ = false;
  bool hadServer_ = false;
  std::string previousServer_;
};

std::optional<int> PrintFailure(Program& program) {
  try {
    PrintMemo(program);
  } catch (const Failure& failure) {
    return failure.Code();
  }
  return std::nullopt;
}

TEST_F(SystemTestRealSpooler, MemoPrintsAsFourPdfPages) {
  ASSERT_TRUE(StartScheduler()) << "cupsd did not start" << Diagnostics();

  SpoolerPrinter spooler;
  TestProgram t(TestProgram::Options{.printer = &spooler});
  Program& program = t.program;
  t.PutMemo(1, "BANKS.tm", 1);
  Memo& memo = t.state.memoTable.memos[1];
  // Control bytes in a name must not break a page or a line.
  memo.soundNames[SoundIndex(2, 16, 8)] = std::string("Ctl\x0c\x0d\x84\xe1........", 16);
  t.state.editor.memo = 1;

  // A scheduler with no printer at all: lp reports no default destination.
  EXPECT_EQ(PrintFailure(program), code::kDeviceUnavailable) << Diagnostics();

  ASSERT_TRUE(AddPdfQueue()) << Tail(dir_ / "lpadmin.log") << Diagnostics();
  ASSERT_EQ(PrintFailure(program), std::nullopt) << Diagnostics();

  const std::optional<fs::path> pdf = WaitForPdf(120s);
  ASSERT_TRUE(pdf) << "no PDF came out" << Diagnostics();
  const fs::path info = dir_ / "pdfinfo.txt";
  ASSERT_TRUE(RunCommand({"pdfinfo", pdf->string()}, info)) << Tail(info);
  std::smatch pages;
  const std::string text = Tail(info, 100000);
  ASSERT_TRUE(std::regex_search(text, pages, std::regex("Pages:\\s+(\\d+)"))) << text;
  EXPECT_EQ(pages[1].str(), "4") << text << Diagnostics();
}

// A scheduler that takes no request (stopped): lp cannot hand the job over within the time
// allowed, so printing ends with 24, and once the scheduler runs again no job of it is left,
// neither queued nor printed.
TEST_F(SystemTestRealSpooler, SchedulerThatDoesNotAnswerTimesOutAndLeavesNoJob) {
  ASSERT_TRUE(StartScheduler()) << "cupsd did not start" << Diagnostics();
  ASSERT_TRUE(AddPdfQueue()) << Tail(dir_ / "lpadmin.log") << Diagnostics();
  SpoolerPrinter spooler("/usr/bin:/bin", 2s);
  TestProgram t(TestProgram::Options{.printer = &spooler});
  Program& program = t.program;
  ASSERT_EQ(::kill(cupsd_, SIGSTOP), 0);
  const std::optional<int> code = PrintFailure(program);
  ASSERT_EQ(::kill(cupsd_, SIGCONT), 0);
  EXPECT_EQ(code, code::kDeviceTimeout);

  const fs::path jobs = dir_ / "jobs.txt";
  ASSERT_TRUE(RunCommand({"lpstat", "-W", "all", "-o"}, jobs, 30s)) << Diagnostics();
  EXPECT_EQ(Tail(jobs), "") << Diagnostics();
  bool anyPdf = false;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "out")) {
    anyPdf = anyPdf || entry.path().extension() == ".pdf";
  }
  EXPECT_FALSE(anyPdf);
}

}  // namespace
}  // namespace velmorant::testing
