/*
 * Drives a private tmux server by running the tmux command as a child process for each request.
 * RunProcess collects the output, Tmux adds the session's own socket, and the other methods send
 * input or read the pane through it. The screen comes back as plain rows, or as cells whose
 * colours are rebuilt from escape sequences. Sending input does not wait for the program in the
 * pane to react, so a test sends something and then polls with one of the WaitFor methods before
 * it looks at the result.
 */
#include "support/tmux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velmorant::testing {

namespace fs = std::filesystem;

namespace {

// `status` is the raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS. The initial
// -1 remains if the wait fails.
struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell), collecting its output.
ProcessResult RunProcess(const std::vector<std::string>& argv) {
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec shuts the original pipe ends when the child starts its program. The copies that
  // dup2 makes on descriptors 1 and 2 do not inherit the flag, so the program can still write to
  // them.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    throw std::runtime_error("pipe failed");
  }
  // execvp takes pointers to non-const characters but does not change them. The pointers borrow
  // from `argv`, which outlives the call, and the list must end with a null pointer.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    // With /dev/null as its input, the child cannot take keys from the terminal the tests run in.
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, 0);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProcessResult result;
  // tmux's answers are small; read the error pipe after the output pipe.
  char buffer[4096];
  // Reading goes on until end of file, which comes when the last write end is closed. That is why
  // the parent closes its own two write ends first; otherwise the loop would wait forever.
  for (int fd : {outPipe[0], errPipe[0]}) {
    std::string& target = fd == outPipe[0] ? result.out : result.err;
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        target.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    ::close(fd);
  }
  // A signal may interrupt the wait, so it is repeated; waiting also keeps the finished child from
  // staying behind as a zombie.
  while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

// A child ended by a signal counts as failed, as does the status 127 used when the program could
// not be started.
bool Succeeded(const ProcessResult& r) {
  return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

fs::path MakeTemporaryDirectory(const char* prefix) {
  std::string pattern = (fs::path("/tmp") / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  return fs::path(buffer.data());
}

// Inside single quotes the shell treats nothing as special, so only the quote itself needs work:
// it closes the string, adds an escaped quote and opens it again. For example, it's becomes
// 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// A final line break does not add an empty line: "a\nb\n" gives two lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// ANSI colour index (0-15) back to the program's colour number (blue and red, cyan and brown
// change places).
int ProgramColour(int ansi) {
  // The lower three bits choose the colour and bit 3, the bright half, is kept: 4 becomes 1, and
  // 12 becomes 9. Values outside 0 to 15, such as -1 for the default colour, pass unchanged.
  static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi < 0 || ansi > 15) return ansi;
  return kMap[ansi & 7] + (ansi & 8);
}

// Applies one colour sequence to the pen, left to right, so later parameters override earlier
// ones. An empty list means reset, the same as 0. Parameters not handled here leave the pen as it
// is.
void ApplySgr(const std::vector<int>& params, TerminalCell& pen) {
  if (params.empty()) {
    pen = TerminalCell{};
    return;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      pen = TerminalCell{};
    } else if (p == 1) {
      pen.bold = true;
    } else if (p == 22) {
      pen.bold = false;
    } else if (p >= 30 && p <= 37) {
      pen.fg = ProgramColour(p - 30);
    } else if (p >= 40 && p <= 47) {
      pen.bg = ProgramColour(p - 40);
    } else if (p >= 90 && p <= 97) {
      pen.fg = ProgramColour(p - 90 + 8);
    } else if (p >= 100 && p <= 107) {
      pen.bg = ProgramColour(p - 100 + 8);
    } else if (p == 39) {
      pen.fg = -1;
    } else if (p == 49) {
      pen.bg = -1;
    } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      // The form is 38;5;n for the foreground and 48;5;n for the background: 38;5;4 sets
      // foreground 1. The index then skips the two extra numbers, so they are not taken for
      // attributes of their own.
      const int n = params[i + 2];
      // Colours beyond the 16 are not the program's; they are kept as 16 and above.
      (p == 38 ? pen.fg : pen.bg) = n < 16 ? ProgramColour(n) : n;
      i += 2;
    } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
      (p == 38 ? pen.fg : pen.bg) = 1000;  // direct colour: never one of the program's
      // Steps over the mode and the three colour components that follow 38 or 48.
      i += 4;
    }
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const TerminalCell& cell) {
  return out << '"' << cell.glyph << "\" " << cell.fg << " on " << cell.bg
             << (cell.bold ? " bold" : "");
}

bool TmuxSession::Available() {
  // A static local runs the check once per process and keeps the answer. A tmux that cannot be
  // started gives status 127, and an exception also counts as not available.
  static const bool available = [] {
    try {
      return Succeeded(RunProcess({"tmux", "-V"}));
    } catch (...) {
      return false;
    }
  }();
  return available;
}

// Makes the directories, starts the server with a detached session, fixes the window size and
// waits for the prompt, so the object is ready for input when the constructor returns. A working
// directory passed in belongs to the caller and is not deleted; one made here is.
TmuxSession::TmuxSession(TmuxOptions options) : options_(std::move(options)) {
  socketDirectory_ = MakeTemporaryDirectory("velmorant-tmux-");
  if (options_.workingDirectory.empty()) {
    workingDirectory_ = MakeTemporaryDirectory("velmorant-e2e-");
    ownWorkingDirectory_ = true;
  } else {
    workingDirectory_ = fs::absolute(options_.workingDirectory);
  }
  // env -i starts the shell with an empty environment, so the settings of the machine that runs
  // the tests do not reach the program. The journal's state folder lies beside the socket, outside
  // the working directory.
  std::vector<std::string> command = {
      "new-session", "-d", "-s", "e2e", "-x", std::to_string(options_.columns), "-y",
      std::to_string(options_.rows), "-c", workingDirectory_.string(), "--",
      // The shell ends by itself after ten minutes, so a test process that dies without its
      // destructor leaves no server behind for long.
      "env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "TERM=tmux-256color", "LANG=C.UTF-8",
      "TZ=UTC", "HOME=" + workingDirectory_.string(),
      "XDG_STATE_HOME=" + (socketDirectory_ / "state").string(), "PS1=$ "};
  // Sanitizer options are passed on when set, since env -i would otherwise drop them.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) command.push_back(std::string(name) + "=" + value);
  }
  // The caller's entries follow the defaults, and env lets a later assignment win, so LANG or TERM
  // can be replaced here.
  for (const auto& e : options_.environment) command.push_back(e);
  command.insert(command.end(), {"timeout", "600", "/bin/sh"});
  Tmux(command);
  // Keep the window at the given size whatever clients might do, and show the pane's text
  // exactly as the program wrote it.
  Tmux({"set-option", "-t", "e2e", "status", "off"});
  // These two calls may fail without ending the test, because mustSucceed is false.
  Tmux({"set-window-option", "-t", "e2e", "window-size", "manual"}, false);
  Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(options_.columns), "-y",
        std::to_string(options_.rows)},
       false);
  // PS1 is "$ ", so a dollar sign on the screen means that the shell is reading input.
  if (!WaitForText("$")) throw std::runtime_error("the shell in tmux did not start:\n" + Dump());
}

TmuxSession::~TmuxSession() {
  // The server is stopped while its socket still exists, since the socket is the way to reach it.
  // Exceptions are swallowed because a destructor must not throw.
  try {
    Tmux({"kill-server"}, false);
  } catch (...) {
  }
  std::error_code ec;
  fs::remove_all(socketDirectory_, ec);
  if (ownWorkingDirectory_) fs::remove_all(workingDirectory_, ec);
}

// The private socket keeps these commands away from any tmux the user is running, and /dev/null as
// the configuration file keeps personal settings out. With mustSucceed false, a failed command
// just returns whatever it printed.
std::string TmuxSession::Tmux(const std::vector<std::string>& arguments, bool mustSucceed) const {
  std::vector<std::string> argv = {"tmux", "-S", (socketDirectory_ / "socket").string(), "-f",
                                   "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProcessResult r = RunProcess(argv);
  if (mustSucceed && !Succeeded(r)) {
    throw std::runtime_error("tmux " + (arguments.empty() ? std::string() : arguments[0]) +
                             " failed: " + r.err);
  }
  return r.out;
}

void TmuxSession::Run(const std::string& commandLine) {
  Type(commandLine);
  SendKeys({"Enter"});
}

void TmuxSession::StartProgram(const std::string& binary, const std::vector<std::string>& arguments,
                               bool inPlaceOfShell) {
  // A new number for each start gives each program its own pid file, so ProgramPid cannot return
  // the id of an earlier one.
  ++programs_;
  pidFile_ = socketDirectory_ / ("program-" + std::to_string(programs_) + ".pid");
  // A child shell writes its process id, then becomes the program.
  std::string line = std::string(inPlaceOfShell ? "exec " : "") +
                     "sh -c 'echo $$ >\"$0\"; exec \"$@\"' " + ShellQuote(pidFile_.string()) + " " +
                     ShellQuote(binary);
  for (const auto& a : arguments) {
    line += ' ';
    line += ShellQuote(a);
  }
  // In the typed line, "$0" is the pid file and "$@" the binary with its arguments. exec keeps the
  // process id, so the number written is the program's. With inPlaceOfShell the outer exec
  // replaces the session's shell too, and no prompt follows when the program ends.
  Run(line);
}

// Returns 0 while no program was started or the file is missing or still empty; callers treat that
// as not known yet.
int TmuxSession::ProgramPid() const {
  if (pidFile_.empty()) return 0;
  std::ifstream in(pidFile_);
  int pid = 0;
  in >> pid;
  return pid;
}

bool TmuxSession::Signal(int signalNumber) const {
  const auto deadline = Clock::now() + kDefaultTimeout;
  // Typing the command and writing the pid file take a moment, so the id is polled every 10 ms
  // until it appears or the default timeout passes.
  int pid = ProgramPid();
  while (pid == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid = ProgramPid();
  }
  if (pid <= 0) return false;
  if (::kill(pid, signalNumber) == 0) return true;
  std::fprintf(stderr, "kill %d: %s\n", pid, std::strerror(errno));
  return false;
}

bool TmuxSession::WaitForProgramEnd(std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    const int pid = ProgramPid();
    // Signal 0 delivers nothing and just tests whether the process exists. ESRCH means it is gone;
    // another error, such as missing permission, does not count as the end.
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void TmuxSession::Type(const std::string& text) {
  if (text.empty()) return;
  // -l sends the text literally, so a word like Enter is typed as letters, and -- allows text that
  // starts with a dash.
  Tmux({"send-keys", "-t", "e2e", "-l", "--", text});
}

void TmuxSession::SendKeys(std::initializer_list<std::string> keys) {
  // Without -l tmux looks up key names, so "Enter" presses the key. One command per key keeps the
  // order given.
  for (const auto& key : keys) Tmux({"send-keys", "-t", "e2e", key});
}

void TmuxSession::SendBytes(const std::string& bytes) {
  if (bytes.empty()) return;
  std::vector<std::string> command = {"send-keys", "-t", "e2e", "-H"};
  for (char b : bytes) {
    // Two hex digits and the terminating zero. The cast to unsigned char keeps bytes from 0x80 up
    // at two digits: 0xE4 gives "e4", where a negative char would be widened.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(b));
    command.push_back(hex);
  }
  Tmux(command);
}

// Goes through a named buffer. -p adds the bracketed paste markers if the program in the pane has
// asked for them, -r leaves line feeds as they are, and -d deletes the buffer afterwards.
void TmuxSession::Paste(const std::string& text) {
  Tmux({"set-buffer", "-b", "e2e-paste", "--", text});
  Tmux({"paste-buffer", "-p", "-d", "-r", "-b", "e2e-paste", "-t", "e2e"});
}

void TmuxSession::Resize(int columns, int rows) {
  // The options hold the current size, which Capture and CaptureCells use to shape their results,
  // so they change together with the window.
  options_.columns = columns;
  options_.rows = rows;
  Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::vector<std::string> TmuxSession::Capture() const {
  std::vector<std::string> lines = SplitLines(Tmux({"capture-pane", "-p", "-t", "e2e"}));
  for (auto& l : lines) l = TrimRight(l);
  // The result has exactly one entry per row of the window, with empty strings where tmux returned
  // fewer lines.
  lines.resize(static_cast<std::size_t>(options_.rows));
  return lines;
}

// Rows count from 1; a row outside the screen gives an empty string instead of an error.
std::string TmuxSession::Row(int row) const {
  const auto lines = Capture();
  if (row < 1 || row > static_cast<int>(lines.size())) return "";
  return lines[static_cast<std::size_t>(row - 1)];
}

// Walks through the text line by line and turns it into a grid of exactly `rows` by `columns`
// cells. It uses its arguments and no session state, so it can be run on any captured text.
std::vector<std::vector<TerminalCell>> TmuxSession::ParseEscapedCapture(const std::string& text,
                                                                        int columns, int rows) {
  std::vector<std::vector<TerminalCell>> screen;
  // The pen lives outside the line loop because colours set on one line stay in force on the next
  // until they are changed.
  TerminalCell pen;
  for (const std::string& line : SplitLines(text)) {
    std::vector<TerminalCell> row;
    for (std::size_t i = 0; i < line.size();) {
      const auto b = static_cast<unsigned char>(line[i]);
      if (b == 0x1b && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t j = i + 2;
        std::vector<int> params;
        // -1 means that no digit has been seen yet. That separates an empty parameter, which
        // counts as 0, from a number being built: "1;31" gives 1 and 31, and "1;" gives 1 and 0.
        int value = -1;
        while (j < line.size() &&
               ((line[j] >= '0' && line[j] <= '9') || line[j] == ';' || line[j] == ':')) {
          if (line[j] == ';' || line[j] == ':') {
            params.push_back(value < 0 ? 0 : value);
            value = -1;
          } else {
            value = (value < 0 ? 0 : value * 10) + (line[j] - '0');
          }
          ++j;
        }
        // Adds the number after the last separator. A sequence with no parameters at all leaves
        // the list empty, which ApplySgr takes as a reset.
        if (value >= 0 || !params.empty()) params.push_back(value < 0 ? 0 : value);
        if (j < line.size() && line[j] == 'm') ApplySgr(params, pen);
        // Moves past the final letter, whatever it is; sequences that do not end in m are skipped
        // without effect.
        i = j + 1;
        continue;
      }
      if (b == 0x1b) {  // another escape (character set selection): skip it and its byte
        i += 2;
        continue;
      }
      // The first byte of a UTF-8 character tells its length: below 0x80 one byte, below 0xE0 two,
      // below 0xF0 three, otherwise four. The character fills one cell with the pen's current
      // colours.
      const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      TerminalCell cell = pen;
      cell.glyph = line.substr(i, length);
      row.push_back(cell);
      i += length;
    }
    // Cells tmux leaves out at the end of a line were never written: default blanks.
    row.resize(static_cast<std::size_t>(columns));
    screen.push_back(std::move(row));
  }
  screen.resize(static_cast<std::size_t>(rows),
                std::vector<TerminalCell>(static_cast<std::size_t>(columns)));
  return screen;
}

// -e adds the escape sequences for colours and -N keeps trailing blanks, so blank cells with a
// background colour are not lost.
std::vector<std::vector<TerminalCell>> TmuxSession::CaptureCells() const {
  return ParseEscapedCapture(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}),
                             options_.columns, options_.rows);
}

// Rows and columns count from 1. A position outside the window gives a default cell.
TerminalCell TmuxSession::CellAt(int row, int column) const {
  const auto cells = CaptureCells();
  if (row < 1 || row > options_.rows || column < 1 || column > options_.columns) return {};
  return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string TmuxSession::EscapedRow(int row) const {
  const auto lines = SplitLines(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}));
  if (row < 1 || row > static_cast<int>(lines.size())) return {};
  return lines[static_cast<std::size_t>(row - 1)];
}

TmuxSession::CursorState TmuxSession::Cursor() const {
  std::istringstream in(
      Tmux({"display-message", "-p", "-t", "e2e", "#{cursor_y} #{cursor_x} #{cursor_flag}"}));
  CursorState c;
  int flag = 0;
  in >> c.row >> c.column >> flag;
  // tmux counts the cursor position from 0, the tests from 1, so the top left corner becomes row
  // 1, column 1.
  ++c.row;
  ++c.column;
  c.visible = flag != 0;
  return c;
}

bool TmuxSession::WaitUntil(const std::function<bool(const std::vector<std::string>&)>& predicate,
                            std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // The screen is examined before the clock, so the predicate runs at least once even with a
    // timeout of zero, and once more after the last sleep.
    if (predicate(Capture())) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The text must lie within a single row; text that wraps onto the next row is not found.
bool TmuxSession::WaitForText(const std::string& text, std::chrono::milliseconds timeout) const {
  return WaitUntil(
      [&](const std::vector<std::string>& lines) {
        for (const auto& l : lines) {
          if (l.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

bool TmuxSession::WaitForRowText(int row, const std::string& text,
                                 std::chrono::milliseconds timeout) const {
  return WaitUntil(
      [&](const std::vector<std::string>& lines) {
        return row >= 1 && row <= static_cast<int>(lines.size()) &&
               lines[static_cast<std::size_t>(row - 1)].find(text) != std::string::npos;
      },
      timeout);
}

bool TmuxSession::WaitForQuiet(std::chrono::milliseconds quiet,
                               std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  // The capture includes colour sequences, so a change of colour alone also counts as activity.
  std::string last = Tmux({"capture-pane", "-p", "-e", "-t", "e2e"});
  auto since = Clock::now();
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string now = Tmux({"capture-pane", "-p", "-e", "-t", "e2e"});
    if (now != last) {
      last = std::move(now);
      // A change starts the quiet period again. The result is true when the screen has stayed the
      // same for `quiet`, and false if `timeout` passes first.
      since = Clock::now();
    } else if (Clock::now() - since >= quiet) {
      return true;
    }
  }
  return false;
}

// Meant for failure messages: if the capture throws, for instance because the session has ended,
// the reason goes into the text and the original failure is still reported.
std::string TmuxSession::Dump() const {
  std::ostringstream out;
  out << "terminal screen:\n";
  try {
    const auto lines = Capture();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Row numbers below 10 get a leading blank so that the bars line up.
      out << (i + 1 < 10 ? " " : "") << (i + 1) << "|" << lines[i] << "\n";
    }
  } catch (const std::exception& e) {
    out << "(capture failed: " << e.what() << ")\n";
  }
  return out.str();
}

}  // namespace velmorant::testing
