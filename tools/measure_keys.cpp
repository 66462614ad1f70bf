// Measures the CPU time the program spends per key in a scripted run through a pseudo-terminal
// of 80 x 25, beside two references that get the same keys on the same kind of terminal:
//   - a minimal ncursesw program that draws the very same frames: each frame, recorded
//     beforehand from the program's own model, is handed to curses as 25 prepared rows of
//     cells and updated (what a program that knows its frames in advance cannot do for less
//     through curses);
//   - a program that only reads each key and writes the bytes the program sent for it (the
//     cost of the terminal's input and output alone).
// The script loads the demo setup DEMO.SET, enters the edit screen and then types cycles of
// eight Down keys and one memo switch (m). The CPU time of each process is read through its
// CPU clock before the first and after the last measured key, so start-up is not counted.
// The bytes that the reference sent are compared with those of the program: they are equal
// when both drew the same frames.
//
//   measure_keys --demo DIR [--cycles N] [--runs R] [--term TYPE] [--binary PATH]
//
// DIR is a demo directory written by make_demo (it is only read). Prints one line per figure:
//   program_us, reference_us, echo_us: median CPU microseconds per key over the runs
//   bytes_program, bytes_reference: the bytes sent for the measured keys (last run)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/cp850.h"
#include "platform/devices/clock.h"
#include "platform/devices/printer.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/terminal/terminal_console.h"
#include "platform/virtual_console.h"
#include "store/program.h"

// curses last: its macros (lines, columns, ...) would clash with the program's headers.
#include <curses.h>
#include <term.h>
#undef lines
#undef columns

namespace {

namespace fs = std::filesystem;
using velmorant::kScreenColumns;
using velmorant::kScreenRows;
using Clock = std::chrono::steady_clock;

// One frame as the reference draws it: every cell's byte and colours.
struct Frame {
  std::uint8_t cells[kScreenRows][kScreenColumns][3];
};

// ---------------------------------------------------------------------------------------------
// The key script, for the virtual console and as bytes for the terminal.

struct ScriptKey {
  const char* virtualName;  // as VirtualConsole::Type names it
  std::string bytes;        // as the terminal sends it
};

std::vector<ScriptKey> SetupKeys() {
  return {{"3", "3"}, {"RET", "\r"}, {"D", "D"}, {"E", "E"},   {"M", "M"},
          {"O", "O"}, {"RET", "\r"}, {"2", "2"}, {"RET", "\r"}};
}

std::vector<ScriptKey> MeasuredKeys(int cycles, const std::string& down) {
  std::vector<ScriptKey> keys;
  for (int c = 0; c < cycles; ++c) {
    for (int i = 0; i < 8; ++i) keys.push_back({"DN", down});
    keys.push_back({"m", "m"});
  }
  return keys;
}

class QuietPrinter : public velmorant::Printer {
 public:
  void Print(const std::string&) override {}
};

// The frames of the program's own model after each measured key (the first: the edit screen
// before the first measured key), recorded by running the script on the virtual console.
std::vector<Frame> RecordFrames(const fs::path& demo, const std::vector<ScriptKey>& setup,
                                const std::vector<ScriptKey>& measured) {
  using namespace velmorant;
  const fs::path previous = fs::current_path();
  fs::current_path(demo);
  VirtualConsole console;
  console.keepSnapshots = true;
  for (const auto& k : setup) console.Type({k.virtualName});
  for (const auto& k : measured) console.Type({k.virtualName});
  console.Type({"ESC", "ESC"});
  PosixFileSystem files;
  Drives drives(files, {});
  FixedClock clock{Date{7, 3, 2026}};
  QuietPrinter printer;
  ProgramState state;
  Program program(console, files, drives, clock, printer, state);
  try {
    RunProgram(program);
  } catch (const InputEnded&) {
  }
  fs::current_path(previous);
  // The screen at the reading of key i is the frame after key i - 1.
  std::vector<Frame> frames;
  for (std::size_t i = setup.size(); i <= setup.size() + measured.size(); ++i) {
    Frame f{};
    if (i < console.snapshots.size()) {
      const TextScreen& s = console.snapshots[i];
      for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
          const Cell& cell = s.At(r + 1, c + 1);
          f.cells[r][c][0] = cell.ch;
          f.cells[r][c][1] = cell.fg;
          f.cells[r][c][2] = cell.bg;
        }
      }
    }
    frames.push_back(f);
  }
  return frames;
}

// ---------------------------------------------------------------------------------------------
// The references, each run as a process of its own on the pseudo-terminal.

// Draws frame 0, then the next frame for every key, until Escape.
int RunReference(const char* framesPath) {
  std::vector<Frame> frames;
  {
    std::ifstream in(framesPath, std::ios::binary);
    Frame f;
    while (in.read(reinterpret_cast<char*>(&f), sizeof f)) frames.push_back(f);
  }
  if (frames.empty()) return 2;
  std::setlocale(LC_CTYPE, "");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return 3;
  set_term(screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(25);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  curs_set(0);
  const bool colours = has_colors() && start_color() == OK;
  if (colours) use_default_colors();
  const bool sixteen = colours && COLORS >= 16;
  short pairs[16][16] = {};
  short nextPair = 1;
  // Every frame prepared as curses cells before the first key.
  std::vector<std::vector<cchar_t>> rows(frames.size() * kScreenRows,
                                         std::vector<cchar_t>(kScreenColumns + 1));
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (int r = 0; r < kScreenRows; ++r) {
      std::vector<cchar_t>& row = rows[f * kScreenRows + static_cast<std::size_t>(r)];
      for (int c = 0; c < kScreenColumns; ++c) {
        const std::uint8_t* cell = frames[f].cells[r][c];
        attr_t attributes = 0;
        short pair = 0;
        if (colours) {
          int fg = velmorant::CursesColour(cell[1]);
          int bg = velmorant::CursesColour(cell[2]);
          if (sixteen) {
            if (cell[1] >= 8) fg += 8;
            if (cell[2] >= 8) bg += 8;
          } else if (cell[1] >= 8) {
            attributes |= A_BOLD;
          }
          short& p = pairs[fg][bg];
          if (p == 0 && nextPair < COLOR_PAIRS &&
              init_pair(nextPair, static_cast<short>(fg), static_cast<short>(bg)) == OK)
            p = nextPair++;
          pair = p;
        }
        const wchar_t glyph[2] = {static_cast<wchar_t>(velmorant::Cp850Glyph(cell[0])), L'\0'};
        setcchar(&row[static_cast<std::size_t>(c)], glyph, attributes, pair, nullptr);
      }
      setcchar(&row[kScreenColumns], L"", 0, 0, nullptr);
    }
  }
  auto draw = [&](std::size_t f) {
    for (int r = 0; r < kScreenRows; ++r)
      mvwadd_wchnstr(stdscr, r, 0, rows[f * kScreenRows + static_cast<std::size_t>(r)].data(),
                     kScreenColumns);
    wnoutrefresh(stdscr);
    doupdate();
  };
  draw(0);
  std::size_t next = 1;
  while (true) {
    wint_t key = 0;
    const int status = wget_wch(stdscr, &key);
    if (status == ERR) break;
    if (status == OK && key == 27) break;
    draw(next < frames.size() ? next++ : frames.size() - 1);
  }
  endwin();
  delscreen(screen);
  return 0;
}

// For every key read, writes the next of the recorded bursts.
int RunEcho(const char* burstsPath) {
  std::vector<std::string> bursts;
  {
    std::ifstream in(burstsPath, std::ios::binary);
    std::uint32_t size = 0;
    while (in.read(reinterpret_cast<char*>(&size), sizeof size)) {
      std::string b(size, '\0');
      in.read(b.data(), size);
      bursts.push_back(std::move(b));
    }
  }
  // Raw mode as the program has it, so each key arrives at once.
  struct termios mode {};
  ::tcgetattr(0, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(0, TCSANOW, &mode);
  const char ready[] = "ready";
  (void)!::write(1, ready, sizeof ready - 1);
  char buffer[64];
  for (const std::string& b : bursts) {
    if (::read(0, buffer, sizeof buffer) <= 0) return 1;
    (void)!::write(1, b.data(), b.size());
  }
  (void)!::read(0, buffer, sizeof buffer);  // the closing Escape
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The measuring side.

std::string ReadBurst(int fd, int quietMs, int limitMs) {
  std::string out;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  char buffer[8192];
  while (Clock::now() < deadline) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    const int wait = out.empty() ? limitMs : quietMs;
    const int r = ::poll(&p, 1, wait);
    if (r <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

double CpuSeconds(pid_t pid) {
  clockid_t id;
  if (::clock_getcpuclockid(pid, &id) != 0) return 0;
  struct timespec t {};
  if (::clock_gettime(id, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Session {
  pid_t pid = -1;
  int master = -1;
};

Session Spawn(const std::vector<std::string>& argv, const fs::path& dir, const std::string& term) {
  struct winsize size {};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenColumns;
  Session s;
  s.pid = ::forkpty(&s.master, nullptr, nullptr, &size);
  if (s.pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", term.c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("TZ", "UTC", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return s;
}

struct Measured {
  double usPerKey = 0;
  std::vector<std::string> bursts;
  bool ok = false;
};

// Waits for the process's first output, types `setup` (each key's output complete after 300 ms
// of quiet), then measures the CPU time of typing `measured`, then ends it with Escapes.
Measured Measure(Session s, const std::vector<ScriptKey>& setup,
                 const std::vector<ScriptKey>& measured) {
  Measured m;
  auto send = [&](const std::string& bytes) {
    (void)!::write(s.master, bytes.data(), bytes.size());
  };
  (void)ReadBurst(s.master, 300, 5000);
  for (const auto& k : setup) {
    send(k.bytes);
    (void)ReadBurst(s.master, 300, 5000);
  }
  const double before = CpuSeconds(s.pid);
  for (const auto& k : measured) {
    send(k.bytes);
    m.bursts.push_back(ReadBurst(s.master, 5, 2000));
  }
  const double after = CpuSeconds(s.pid);
  m.usPerKey = (after - before) * 1e6 / static_cast<double>(measured.size());
  for (int i = 0; i < 2; ++i) {
    send("\033");
    (void)ReadBurst(s.master, 100, 1000);
  }
  int status = 0;
  for (int i = 0; i < 50 && ::waitpid(s.pid, &status, WNOHANG) == 0; ++i) {
    if (i == 49) {
      ::kill(s.pid, SIGKILL);
      ::waitpid(s.pid, &status, 0);
    }
    ::usleep(20000);
  }
  ::close(s.master);
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && before > 0;
  return m;
}

std::size_t Total(const std::vector<std::string>& bursts) {
  std::size_t n = 0;
  for (const std::string& b : bursts) n += b.size();
  return n;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--reference") == 0) return RunReference(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--echo") == 0) return RunEcho(argv[2]);

  const std::string self = fs::canonical("/proc/self/exe").string();
  std::string binary = (fs::path(self).parent_path() / "velmorant").string();
  std::string term = "tmux-256color";
  fs::path demo;
  int cycles = 40;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--demo")
      demo = argv[i + 1];
    else if (option == "--cycles")
      cycles = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--term")
      term = argv[i + 1];
    else if (option == "--binary")
      binary = argv[i + 1];
  }
  if (demo.empty()) {
    std::fprintf(stderr, "usage: measure_keys --demo DIR [--cycles N] [--runs R] [--term T]\n");
    return 2;
  }
  demo = fs::absolute(demo);

  // The Down key as the terminal description sends it, so that curses decodes it alike for
  // the program and the reference.
  std::string down = "\033[B";
  {
    // setupterm reads the description without starting curses.
    int error = 0;
    if (setupterm(const_cast<char*>(term.c_str()), -1, &error) == OK) {
      const char* kcud1 = tigetstr(const_cast<char*>("kcud1"));
      if (kcud1 != nullptr && kcud1 != reinterpret_cast<char*>(-1)) down = kcud1;
    }
  }
  const std::vector<ScriptKey> setup = SetupKeys();
  const std::vector<ScriptKey> measured = MeasuredKeys(cycles, down);

  const fs::path work = fs::temp_directory_path() / ("measure-keys-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path framesPath = work / "frames";
  {
    const std::vector<Frame> frames = RecordFrames(demo, setup, measured);
    std::ofstream out(framesPath, std::ios::binary);
    for (const Frame& f : frames) out.write(reinterpret_cast<const char*>(&f), sizeof f);
  }

  std::vector<double> program, reference, echo;
  Measured lastProgram, lastReference;
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    lastProgram = Measure(Spawn({binary}, demo, term), setup, measured);
    lastReference =
        Measure(Spawn({self, "--reference", framesPath.string()}, demo, term), {}, measured);
    {
      std::ofstream out(work / "bursts", std::ios::binary);
      for (const std::string& b : lastProgram.bursts) {
        const auto size = static_cast<std::uint32_t>(b.size());
        out.write(reinterpret_cast<const char*>(&size), sizeof size);
        out.write(b.data(), static_cast<std::streamsize>(b.size()));
      }
    }
    const Measured e =
        Measure(Spawn({self, "--echo", (work / "bursts").string()}, demo, term), {}, measured);
    ok = lastProgram.ok && lastReference.ok && e.ok;
    program.push_back(lastProgram.usPerKey);
    reference.push_back(lastReference.usPerKey);
    echo.push_back(e.usPerKey);
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  if (!ok) {
    std::fprintf(stderr, "measure_keys: a run failed\n");
    return 1;
  }
  std::printf("keys %zu\n", measured.size());
  std::printf("program_us %.1f\n", Median(program));
  std::printf("reference_us %.1f\n", Median(reference));
  std::printf("echo_us %.1f\n", Median(echo));
  std::printf("bytes_program %zu\n", Total(lastProgram.bursts));
  std::printf("bytes_reference %zu\n", Total(lastReference.bursts));
  std::printf("bursts_equal %d\n", lastProgram.bursts == lastReference.bursts ? 1 : 0);
  return 0;
}
