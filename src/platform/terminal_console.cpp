#include "platform/terminal_console.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "platform/cp850.h"

// term.h defines names of terminal capabilities as macros; none is used below.
#undef lines
#undef columns

namespace velmorant {

namespace {

// What the signal handlers need to give the terminal back. It is filled in before the handlers
// are installed and read only by async-signal-safe calls, so it lives outside the console.
struct RestoreState {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  struct termios mode {};
  bool haveMode = false;
  char reset[512] = {};
  std::size_t resetLength = 0;
};
RestoreState restoreState;

constexpr int kSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                            SIGABRT, SIGBUS,  SIGFPE, SIGILL};
struct sigaction previousActions[sizeof kSignals / sizeof kSignals[0]];
std::terminate_handler previousTerminate = nullptr;

extern "C" void RestoreAndRaise(int signalNumber) {
  const int savedErrno = errno;
  TerminalConsole::RestoreTerminal();
  // The handler was installed with SA_RESETHAND: the signal, raised again, now does what it
  // does by default (end the program, with a core dump for a crash). While this handler runs
  // it is blocked, so it arrives as soon as the handler returns.
  ::raise(signalNumber);
  errno = savedErrno;
}

[[noreturn]] void RestoreAndTerminate() {
  TerminalConsole::RestoreTerminal();
  std::abort();
}

void AppendCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  const std::size_t n = std::strlen(value);
  if (restoreState.resetLength + n >= sizeof restoreState.reset) return;
  std::memcpy(restoreState.reset + restoreState.resetLength, value, n);
  restoreState.resetLength += n;
}

// The reset sequence: normal attributes, cursor shown, keypad back to normal, out of the
// alternate screen. Taken from the terminal description, with the common ANSI forms where the
// description has none.
void PrepareResetSequence() {
  // CAN first: it ends an escape sequence that curses may have been writing when the signal
  // came, so the reset is read as the terminal's commands and not as the rest of that one.
  restoreState.reset[0] = '\030';
  restoreState.resetLength = 1;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  if (restoreState.resetLength == 1) {
    static const char kAnsi[] = "\033[0m\033[?25h\033[?1049l";
    std::memcpy(restoreState.reset + 1, kAnsi, sizeof kAnsi - 1);
    restoreState.resetLength += sizeof kAnsi - 1;
  }
}

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The environment's character type if it is UTF-8, else the first UTF-8 locale of a few that
// most systems have. Only the character type is changed: number formats stay those of "C".
bool ChooseUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && CodesetIsUtf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && CodesetIsUtf8()) return true;
  }
  std::setlocale(LC_CTYPE, "");
  return false;
}

// ASCII stand-ins and VT100 line-drawing characters, 0-127 and 128-255 (a blank in the
// line-drawing strings: none).
constexpr char kAsciiLow[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kLineLow[] = "    `  ~        +,      -.+,  -.";
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAAEaAooouuyOUoLOxfaiounNao?R-24!<>###|+AAAc+|++cY+"
    "++++-+aA+++++=+*dDEEEiIII++#_|I-OsOOoOupPUUUyY-'-+_3PS/,o\".132# ";
constexpr char kLineHigh[] =
    "                            }                   aaaxu    uxkj  k"
    "mvwtqn  mlvwtqn          jl0                     g      f       ";
static_assert(sizeof kAsciiLow == 33 && sizeof kLineLow == 33);
static_assert(sizeof kAsciiHigh == 129 && sizeof kLineHigh == 129);

}  // namespace

AsciiGlyph AsciiStandIn(std::uint8_t byte) {
  if (byte < 32) {
    const char line = kLineLow[byte];
    return {kAsciiLow[byte], line == ' ' ? '\0' : line};
  }
  if (byte == 127) return {'^', '\0'};
  if (byte < 127) return {static_cast<char>(byte), '\0'};
  const char line = kLineHigh[byte - 128];
  return {kAsciiHigh[byte - 128], line == ' ' ? '\0' : line};
}

int CursesColour(int programColour) {
  static constexpr int kMap[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kMap[programColour & 7];
}

void TerminalConsole::RestoreTerminal() {
  if (!restoreState.active) return;
  std::size_t done = 0;
  while (done < restoreState.resetLength) {
    const ssize_t n =
        ::write(restoreState.fd, restoreState.reset + done, restoreState.resetLength - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (restoreState.haveMode) ::tcsetattr(restoreState.fd, TCSADRAIN, &restoreState.mode);
}

TerminalConsole::TerminalConsole() : TerminalConsole(TerminalOptions{}) {}

TerminalConsole::TerminalConsole(const TerminalOptions& options) {
  Open(options);
}

TerminalConsole::~TerminalConsole() {
  Close(false);
}

void TerminalConsole::Open(const TerminalOptions& options) {
  input_ = options.input != nullptr ? options.input : stdin;
  output_ = options.output != nullptr ? options.output : stdout;
  outputFd_ = ::fileno(output_);
  ownSignals_ = options.ownSignals;

  if (const char* current = std::setlocale(LC_CTYPE, nullptr)) previousLocale_ = current;
  utf8_ = ChooseUtf8Locale() && options.allowUtf8;

  if (ownSignals_) {
    // The terminal mode to go back to, saved before curses changes it. The handlers go in
    // before curses starts, so curses installs none of its own for these signals; until the
    // reset sequence is ready they only end the program as the signal would.
    restoreState.active = 0;
    restoreState.fd = outputFd_;
    restoreState.haveMode = ::tcgetattr(outputFd_, &restoreState.mode) == 0;
    struct sigaction action {};
    action.sa_handler = RestoreAndRaise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
      ::sigaction(kSignals[i], &action, &previousActions[i]);
    }
    previousTerminate = std::set_terminate(RestoreAndTerminate);
  }

  terminal_ = newterm(options.terminalType, output_, input_);
  if (terminal_ == nullptr) {
    RestoreSignals();
    std::setlocale(LC_CTYPE, previousLocale_.c_str());
    throw std::runtime_error("the terminal cannot be used (is TERM set?)");
  }
  set_term(terminal_);
  closed_ = false;

  if (ownSignals_) {
    PrepareResetSequence();
    restoreState.active = 1;
  }

  raw();  // Ctrl-C, Ctrl-Z, Ctrl-\ and Ctrl-S arrive as keys
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(25);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  cursorShown_ = curs_set(0) == ERR ? -1 : 0;

  if (has_colors() && start_color() == OK) {
    colours_ = COLORS >= 16 ? 16 : 8;
    // Every cell has a colour pair of its own; pair 0 is left to the terminal's defaults, so
    // the reset at the end of each update is short.
    use_default_colors();
  } else {
    colours_ = 0;
  }
  speaker_ = std::make_unique<TerminalSpeaker>(outputFd_);
}

void TerminalConsole::RestoreSignals() {
  if (!ownSignals_) return;
  restoreState.active = 0;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    ::sigaction(kSignals[i], &previousActions[i], nullptr);
  }
  std::set_terminate(previousTerminate);
  ownSignals_ = false;
}

void TerminalConsole::Close(bool keepLastFrame) {
  if (closed_) return;
  const std::string text = keepLastFrame ? FrameText() : std::string();
  std::string clearScreen;
  if (keepLastFrame) {
    char* clear = tigetstr(const_cast<char*>("clear"));
    clearScreen =
        clear != nullptr && clear != reinterpret_cast<char*>(-1) ? clear : "\033[H\033[2J";
  }
  set_term(terminal_);
  curs_set(1);
  endwin();
  delscreen(terminal_);
  terminal_ = nullptr;
  closed_ = true;
  RestoreSignals();
  if (keepLastFrame) {
    std::fputs(clearScreen.c_str(), output_);
    std::fputs(text.c_str(), output_);
  }
  std::fflush(output_);
  std::setlocale(LC_CTYPE, previousLocale_.c_str());
}

std::string TerminalConsole::FrameText() const {
  int lastRow = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    const std::string row = screen_.Text(r);
    if (row.find_first_not_of(std::string(" \0", 2)) != std::string::npos) lastRow = r;
  }
  std::string text;
  for (int r = 1; r <= lastRow; ++r) {
    std::string row = screen_.Text(r);
    while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
    if (utf8_) {
      text += Cp850ToUtf8(row);
    } else {
      for (char c : row) text.push_back(AsciiStandIn(static_cast<std::uint8_t>(c)).ascii);
    }
    text += "\n";
  }
  return text;
}

short TerminalConsole::PairFor(int fg, int bg, unsigned& attributes) {
  attributes = 0;
  if (colours_ == 0) {
    // No colours: a light background is shown inverse, a bright foreground bold.
    if ((bg & 7) != 0) attributes |= A_REVERSE;
    if (fg >= 8) attributes |= A_BOLD;
    return 0;
  }
  int cursesFg = CursesColour(fg);
  int cursesBg = CursesColour(bg);
  if (colours_ >= 16) {
    if (fg >= 8) cursesFg += 8;
    if (bg >= 8) cursesBg += 8;
  } else if (fg >= 8) {
    attributes |= A_BOLD;  // eight colours: bright foregrounds bold, bright backgrounds dark
  }
  short& pair = pairs_[cursesFg][cursesBg];
  if (pair == 0 && nextPair_ < COLOR_PAIRS) {
    if (init_pair(nextPair_, static_cast<short>(cursesFg), static_cast<short>(cursesBg)) == OK) {
      pair = nextPair_++;
    }
  }
  return pair;
}

void TerminalConsole::DrawModel() {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell& cell = screen_.At(r, c);
      unsigned attributes = 0;
      const short pair = PairFor(cell.fg, cell.bg, attributes);
      if (utf8_) {
        const wchar_t glyph[2] = {static_cast<wchar_t>(Cp850Glyph(cell.ch)), L'\0'};
        cchar_t cc;
        setcchar(&cc, glyph, attributes, pair, nullptr);
        mvwadd_wch(stdscr, r - 1, c - 1, &cc);
      } else {
        const AsciiGlyph g = AsciiStandIn(cell.ch);
        const chtype ch = g.lineDrawing != '\0'
                              ? NCURSES_ACS(static_cast<unsigned char>(g.lineDrawing))
                              : static_cast<chtype>(static_cast<unsigned char>(g.ascii));
        mvwaddch(stdscr, r - 1, c - 1, ch | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
      }
    }
  }
}

void TerminalConsole::PlaceCursor() {
  const int wanted = screen_.CursorVisible() ? 1 : 0;
  if (wanted == 1) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, screen_.CursorRow() - 1, screen_.CursorColumn() - 1);
  } else {
    leaveok(stdscr, TRUE);
  }
  if (wanted != cursorShown_) {
    if (curs_set(wanted) != ERR) cursorShown_ = wanted;
  }
}

void TerminalConsole::WaitForLargeEnough() {
  while (LINES < kScreenRows || COLS < kScreenColumns) {
    werase(stdscr);
    attrset(A_NORMAL);
    mvwaddstr(stdscr, 0, 0, "Velmorant needs a window of at least 80 x 25 characters.");
    mvwaddstr(stdscr, 2, 0, "Please make this window larger.");
    const std::string size = "Now: " + std::to_string(COLS) + " x " + std::to_string(LINES);
    mvwaddstr(stdscr, 4, 0, size.c_str());
    leaveok(stdscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    // Keys typed meanwhile are dropped; only a resize matters here.
    TerminalInput ignored;
    (void)ReadInput(-1, ignored);
  }
}

void TerminalConsole::Present() {
  if (closed_) return;
  if (LINES < kScreenRows || COLS < kScreenColumns) {
    WaitForLargeEnough();
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  DrawModel();
  PlaceCursor();
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalConsole::Resized() {
  // The terminal may have moved or lost what it showed: paint everything again.
  werase(stdscr);
  clearok(curscr, TRUE);
  Present();
}

TerminalConsole::Read TerminalConsole::ReadInput(int milliseconds, TerminalInput& input) {
  const bool blocking = milliseconds < 0;
  wtimeout(stdscr, milliseconds);
  wint_t value = 0;
  errno = 0;
  const int status = wget_wch(stdscr, &value);
  if (status == KEY_CODE_YES) {
    readErrors_ = 0;
    if (value == KEY_RESIZE) return Read::kResize;
    input = TerminalInput::KeyCode(static_cast<int>(value));
    return Read::kInput;
  }
  if (status == OK) {
    readErrors_ = 0;
    input = TerminalInput::Character(static_cast<char32_t>(value));
    return Read::kInput;
  }
  // No input. With a time limit that is the normal end of the wait; without one it means the
  // terminal has gone (end of input) unless a signal interrupted the read.
  if (blocking && errno != EINTR && ++readErrors_ > 3) throw InputEnded();
  return Read::kTimeout;
}

std::optional<Key> TerminalConsole::DecodeKey(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  while (true) {
    int wait = -1;
    if (milliseconds >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    TerminalInput input;
    const Read r = ReadInput(wait, input);
    if (r == Read::kResize) {
      Resized();
    } else if (r == Read::kInput) {
      std::optional<Key> key = decoder_.Feed(input);
      // The rest of an escape sequence is already waiting; a lone Escape finds nothing.
      while (!key && decoder_.Pending()) {
        const Read more = ReadInput(0, input);
        key = more == Read::kInput ? decoder_.Feed(input) : decoder_.Flush();
        if (more == Read::kResize) Resized();
      }
      if (key) return key;
    } else if (wait >= 0) {
      if (wait == 0 || Clock::now() >= deadline) return std::nullopt;
    }
  }
}

Key TerminalConsole::NextKey() {
  if (closed_) throw InputEnded();
  Present();
  return *DecodeKey(-1);
}

std::optional<Key> TerminalConsole::WaitKey(int milliseconds) {
  if (closed_) throw InputEnded();
  Present();
  return DecodeKey(milliseconds < 0 ? 0 : milliseconds);
}

std::optional<Key> TerminalConsole::PollKey() {
  if (closed_) return std::nullopt;
  return DecodeKey(0);
}

void TerminalConsole::Beep() {
  Present();
  std::fflush(output_);
  speaker_->Beep();
}

void TerminalConsole::Tone(int frequency, int ticks) {
  Present();
  std::fflush(output_);
  speaker_->Tone(frequency, ticks);
}

}  // namespace velmorant
