// The real program on a terminal of a Latin-1 locale (LANG=de_DE.ISO-8859-1), read as the bytes
// it sends: no UTF-8 at all, the frame drawn with the terminal's line-drawing set, a Latin-1
// letter typed on the keyboard stored as its code-page-850 byte, and file names in Latin-1 on
// the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_locale.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::MakeMemoryFile;
using testing::TestProgram;

// The program on a pseudo-terminal of 80 x 25 with the given environment.
class PtyProgram {
 public:
  PtyProgram(const fs::path& directory, const std::vector<std::string>& environment) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      std::vector<char*> env;
      for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
      env.push_back(nullptr);
      char* argv[] = {const_cast<char*>(VELMORANT_BINARY), nullptr};
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      ::execve(argv[0], argv, env.data());
      ::_exit(127);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads until the output since the last call holds `text`; false after 10 seconds.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (const auto at = pending_.find(text); at != std::string::npos) {
        pending_.erase(0, at + text.size());
        return true;
      }
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<std::size_t>(n));
      all_.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The exit status once the program has ended (-1 when it did not end within 10 seconds).
  // The program closes the terminal before it has ended, so the wait is by the clock, reading
  // on meanwhile so that the program is never blocked writing.
  int ExitStatus() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (::poll(&p, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
          pending_.append(buffer, static_cast<std::size_t>(n));
          all_.append(buffer, static_cast<std::size_t>(n));
        } else {
          ::poll(nullptr, 0, 10);  // the terminal is closed: only the end is awaited
        }
      }
    }
    return -1;
  }
  // Everything the program sent.
  const std::string& All() const { return all_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string pending_;
  std::string all_;
};

TEST(Latin1EndToEnd, LettersBoxesAndFileNamesInTheTerminalsCodeset) {
  TestProgram scratch;
  const testing::ScratchLocale locale = testing::MakeScratchLocale(scratch.Dir() / "locales");
  if (!locale.whyNot.empty()) GTEST_SKIP() << locale.whyNot;
  const fs::path work = scratch.Dir() / "work";
  const fs::path home = scratch.Dir() / "home";
  fs::create_directories(work);
  fs::create_directories(home);
  // The memory file's name as a Latin-1 system has it on the disk.
  TestProgram::WriteFile(work / "Kl\xe4nge.tm", MakeMemoryFile(5));

  std::vector<std::string> environment = {"TERM=xterm-256color",
                                          "LANG=" + locale.name,
                                          "LOCPATH=" + locale.locpath.string(),
                                          "HOME=" + home.string(),
                                          "XDG_STATE_HOME=" + (home / "state").string(),
                                          "TZ=UTC",
                                          "PATH=/usr/bin:/bin"};
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  PtyProgram program(work, environment);
  ASSERT_TRUE(program.WaitFor("Ihre Wahl:")) << program.All();
  program.Type("1\r");
  ASSERT_TRUE(program.WaitFor("Load into Memo No.")) << program.All();
  program.Type("1\r");
  // The listing shows the name in Latin-1, as the terminal shows it.
  ASSERT_TRUE(program.WaitFor("Kl\xe4nge  .tm")) << program.All();
  ASSERT_TRUE(program.WaitFor("Files  (D=Disk/E=End): ?")) << program.All();
  // ä typed on a Latin-1 keyboard is one byte; it names that very file.
  program.Type("Kl\xe4nge\r");
  ASSERT_TRUE(program.WaitFor("Ihre Wahl:")) << program.All();
  program.Type("2\r");
  ASSERT_TRUE(program.WaitFor("(Kl\xe4nge.tm)")) << program.All();
  program.Type("\x1b");
  ASSERT_TRUE(program.WaitFor("Ihre Wahl:")) << program.All();
  program.Type("\x1b");
  EXPECT_EQ(program.ExitStatus(), 0);

  const std::string& out = program.All();
  // The frame's lines come from the terminal's line-drawing set (ESC ( 0 on xterm) ...
  EXPECT_NE(out.find("\033(0"), std::string::npos);
  // ... and nothing was sent in UTF-8: no lead byte of a box character or of a letter.
  for (const char* utf8 : {"\xe2\x94", "\xe2\x95", "\xc3\xa4", "\xc2"})
    EXPECT_EQ(out.find(utf8), std::string::npos) << ::testing::PrintToString(utf8);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Kl\xe4nge.tm"}));
}

}  // namespace
}  // namespace velmorant
