// Measures the bytes the edit screen sends to a terminal for single keys: the program runs on a
// pseudo-terminal of 80 x 25 in a fresh demo directory, loads the demo setup DEMO.SET, enters
// the edit screen and then gets Down keys (two name fields change: the old and the new current
// sound) and Page Down keys (the bank's two name fields and all eight sound names change).
//
//   measure_edit_keys [--keys N] [--term TYPE] [--binary PATH] [--show]
//
// The demo directory is written by make_demo from the same build directory. A key's output
// counts as complete when the terminal has been quiet for 300 ms. --show prints the bytes of
// the first Down key with control characters escaped.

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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Everything the terminal receives until it has been quiet for `quietMs`.
std::string ReadUntilQuiet(int fd, int quietMs, int limitMs = 10000) {
  std::string bytes;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  char buffer[8192];
  while (Clock::now() < deadline) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    const int r = ::poll(&p, 1, quietMs);
    if (r <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 27) {
      out += "\\e";
    } else if (c < 32 || c == 127) {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02x", c);
      out += text;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::size_t Median(std::vector<std::size_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int keys = 8;
  bool show = false;
  std::string term = "tmux-256color";
  const fs::path buildDir = fs::canonical("/proc/self/exe").parent_path();
  std::string binary = (buildDir / "velmorant").string();
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--show") {
      show = true;
    } else if (i + 1 < argc && option == "--keys") {
      keys = std::max(1, std::atoi(argv[++i]));
    } else if (i + 1 < argc && option == "--term") {
      term = argv[++i];
    } else if (i + 1 < argc && option == "--binary") {
      binary = argv[++i];
    }
  }

  const fs::path dir =
      fs::temp_directory_path() / ("measure-edit-keys-" + std::to_string(::getpid()));
  const std::string makeDemo =
      (buildDir / "make_demo").string() + " '" + dir.string() + "' >/dev/null";
  if (std::system(makeDemo.c_str()) != 0) {
    std::fprintf(stderr, "make_demo failed\n");
    return 1;
  }

  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", term.c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto send = [&](const char* text) { (void)!::write(master, text, std::strlen(text)); };
  const std::string menu = ReadUntilQuiet(master, 300);
  send("3\r");
  (void)ReadUntilQuiet(master, 300);
  send("DEMO\r");
  (void)ReadUntilQuiet(master, 300);
  send("2\r");
  const std::string editScreen = ReadUntilQuiet(master, 300);

  std::vector<std::size_t> down, pageDown;
  std::string firstDown;
  for (int i = 0; i < keys; ++i) {
    send("\033OB");
    const std::string bytes = ReadUntilQuiet(master, 300);
    if (i == 0) firstDown = bytes;
    down.push_back(bytes.size());
  }
  for (int i = 0; i < keys; ++i) {
    send("\033[6~");
    pageDown.push_back(ReadUntilQuiet(master, 300).size());
  }
  send("\033");
  (void)ReadUntilQuiet(master, 300);
  send("\033");
  (void)ReadUntilQuiet(master, 300);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  std::error_code ec;
  fs::remove_all(dir, ec);

  const bool ok = menu.find("Ihre Wahl") != std::string::npos &&
                  editScreen.find("MEMO:") != std::string::npos && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
  if (!ok) {
    std::fprintf(stderr, "the run did not reach the edit screen or did not end cleanly\n");
    return 1;
  }
  std::printf("terminal %s, %s\n", term.c_str(), binary.c_str());
  std::printf("bytes, edit screen entered from the main menu: %zu\n", editScreen.size());
  std::printf("bytes per Down key: median %zu, min %zu, max %zu (%d keys)\n", Median(down),
              *std::min_element(down.begin(), down.end()),
              *std::max_element(down.begin(), down.end()), keys);
  std::printf("bytes per Page Down key: median %zu, min %zu, max %zu (%d keys)\n", Median(pageDown),
              *std::min_element(pageDown.begin(), pageDown.end()),
              *std::max_element(pageDown.begin(), pageDown.end()), keys);
  if (show) std::printf("first Down: %s\n", Escaped(firstDown).c_str());
  return 0;
}
