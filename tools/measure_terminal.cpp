// Measures the program on a pseudo-terminal of 80 x 25: the time from start to the first drawn
// main menu, and the bytes sent to the terminal for the first frame, for a redraw of the
// unchanged menu (Enter on the untouched choice), for typing one character into the field and
// for F3 (the menu drawn again with the field blank; F1 would open the help).
//
//   measure_terminal [--runs N] [--term TYPE] [--binary PATH]
//
// The program runs in a fresh temporary directory with TERM=TYPE (tmux-256color by default)
// and LANG=C.UTF-8. A frame counts as complete when the terminal has been quiet for 300 ms;
// its time is that of its last byte.

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Burst {
  std::string bytes;
  Clock::time_point last{};
};

// Reads until the terminal has been quiet for `quietMs` after `until` was seen (or, with an
// empty `until`, after anything or nothing at all).
Burst ReadBurst(int fd, const std::string& until, int quietMs, int limitMs = 10000) {
  Burst b;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  bool seen = until.empty();
  char buffer[8192];
  while (Clock::now() < deadline) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    const int r = ::poll(&p, 1, quietMs);
    if (r == 0) {
      if (seen) break;
      continue;
    }
    if (r < 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    b.bytes.append(buffer, static_cast<std::size_t>(n));
    b.last = Clock::now();
    if (!seen && b.bytes.find(until) != std::string::npos) seen = true;
  }
  return b;
}

struct Run {
  double startMs = 0;
  std::size_t first = 0, redraw = 0, typed = 0, functionKey = 0, exit = 0;
  bool ok = false;
};

Run MeasureOnce(const std::string& binary, const std::string& term) {
  Run run;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("measure-terminal-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    return run;
  }
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", term.c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const Burst first = ReadBurst(master, "Ihre Wahl", 300);
  run.first = first.bytes.size();
  run.startMs = std::chrono::duration<double, std::milli>(first.last - start).count();
  auto send = [&](const char* keys) { (void)!::write(master, keys, std::strlen(keys)); };
  send("\r");
  run.redraw = ReadBurst(master, "", 300).bytes.size();
  send("7");
  run.typed = ReadBurst(master, "", 300).bytes.size();
  send("\033OR");
  run.functionKey = ReadBurst(master, "", 300).bytes.size();
  send("\033");
  run.exit = ReadBurst(master, "Goodbye", 300).bytes.size();
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  run.ok = first.bytes.find("Ihre Wahl") != std::string::npos && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  std::string term = "tmux-256color";
  std::string binary =
      (std::filesystem::canonical("/proc/self/exe").parent_path() / "velmorant").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--term")
      term = argv[i + 1];
    else if (option == "--binary")
      binary = argv[i + 1];
  }
  std::vector<double> times;
  Run last;
  for (int i = 0; i < runs; ++i) {
    last = MeasureOnce(binary, term);
    if (!last.ok) {
      std::fprintf(stderr, "run %d failed\n", i + 1);
      return 1;
    }
    times.push_back(last.startMs);
  }
  std::sort(times.begin(), times.end());
  std::printf("terminal %s, %d runs of %s\n", term.c_str(), runs, binary.c_str());
  std::printf("start to first drawn main menu: median %.1f ms, min %.1f ms, max %.1f ms\n",
              times[times.size() / 2], times.front(), times.back());
  std::printf("bytes, first frame (with entering the alternate screen): %zu\n", last.first);
  std::printf("bytes, redraw of the unchanged menu (Enter on the blank choice): %zu\n",
              last.redraw);
  std::printf("bytes, typing 7 into the choice field: %zu\n", last.typed);
  std::printf("bytes, F3 (menu drawn again, field blank): %zu\n", last.functionKey);
  std::printf("bytes, Escape to the exit text on the normal screen: %zu\n", last.exit);
  return 0;
}
