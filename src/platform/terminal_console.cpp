#include "platform/terminal_console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <stdexcept>

#include "platform/codeset.h"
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
  // Set when the program is continued after a stop; the write end of the pipe wakes a read
  // that waits for the terminal.
  volatile std::sig_atomic_t continued = 0;
  int wake[2] = {-1, -1};
};
RestoreState restoreState;

// Bracketed paste: the terminal marks pasted text with ESC [ 200 ~ and ESC [ 201 ~.
constexpr char kPasteOn[] = "\033[?2004h";
constexpr char kPasteOff[] = "\033[?2004l";

// What a signal does while the console owns the terminal. Every signal whose default action
// ends the process gives the terminal back and then ends the process as the signal would (so
// the shell sees the signal, and a crash still dumps its core); a stop gives the terminal back
// and stops; continuing wakes the console, which takes the terminal again and repaints.
enum class SignalAction { kNone, kEnd, kCrash, kStop, kContinue };

constexpr struct {
  int number;
  SignalAction action;
} kSignalRules[] = {
    // Requests and limits that end the process.
    {SIGHUP, SignalAction::kEnd},
    {SIGINT, SignalAction::kEnd},
    {SIGQUIT, SignalAction::kEnd},
    {SIGTERM, SignalAction::kEnd},
    {SIGPIPE, SignalAction::kEnd},
    {SIGALRM, SignalAction::kEnd},
    {SIGUSR1, SignalAction::kEnd},
    {SIGUSR2, SignalAction::kEnd},
    {SIGVTALRM, SignalAction::kEnd},
    {SIGPROF, SignalAction::kEnd},
    {SIGIO, SignalAction::kEnd},
    {SIGXCPU, SignalAction::kEnd},
#ifdef SIGPWR
    {SIGPWR, SignalAction::kEnd},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, SignalAction::kEnd},
#endif
    // Faults of the program itself.
    {SIGSEGV, SignalAction::kCrash},
    {SIGBUS, SignalAction::kCrash},
    {SIGFPE, SignalAction::kCrash},
    {SIGILL, SignalAction::kCrash},
    {SIGABRT, SignalAction::kCrash},
    {SIGTRAP, SignalAction::kCrash},
    {SIGSYS, SignalAction::kCrash},
    // Job control.
    {SIGTSTP, SignalAction::kStop},
    {SIGCONT, SignalAction::kContinue},
};
// SIGXFSZ is not among them: the program ignores it, so that a file-size limit makes the write
// fail instead of ending the program.

// The action of every signal number, filled in when the handlers are installed, and what was
// there before.
SignalAction signalActions[NSIG] = {};
struct sigaction previousActions[NSIG];
std::terminate_handler previousTerminate = nullptr;

SignalAction ActionFor(int signalNumber) {
  for (const auto& rule : kSignalRules) {
    if (rule.number == signalNumber) return rule.action;
  }
  // The real-time signals end the process by default too.
  if (signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX) return SignalAction::kEnd;
  return SignalAction::kNone;
}

void SetDefaultAction(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
}

extern "C" void OnSignal(int signalNumber);

void InstallHandler(int signalNumber, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Only continuing restarts what it interrupted: the console's wait for the terminal is woken
  // through the pipe. The others end or stop the process before anything runs on.
  action.sa_flags = signalActions[signalNumber] == SignalAction::kContinue ? SA_RESTART : 0;
  ::sigaction(signalNumber, &action, previous);
}

// The terminal back, then the signal's own action: with the default action in place it is
// raised again, and arrives as soon as the handler returns (it is blocked while the handler
// runs). A fault comes back by itself when the faulting instruction runs again.
void EndAsSignal(int signalNumber) {
  TerminalConsole::RestoreTerminal();
  SetDefaultAction(signalNumber);
  ::raise(signalNumber);
}

// The terminal back, stopped as the signal would stop the process, and the handler in place
// again once the process is continued.
void StopAsSignal(int signalNumber) {
  TerminalConsole::RestoreTerminal();
  SetDefaultAction(signalNumber);
  ::raise(signalNumber);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here
  InstallHandler(signalNumber, nullptr);
}

void WakeAfterContinue() {
  restoreState.continued = 1;
  if (restoreState.wake[1] >= 0) {
    const char byte = 'c';
    (void)!::write(restoreState.wake[1], &byte, 1);
  }
}

extern "C" void OnSignal(int signalNumber) {
  const int savedErrno = errno;
  switch (signalActions[signalNumber]) {
    case SignalAction::kEnd:
    case SignalAction::kCrash:
      EndAsSignal(signalNumber);
      break;
    case SignalAction::kStop:
      StopAsSignal(signalNumber);
      break;
    case SignalAction::kContinue:
      WakeAfterContinue();
      break;
    case SignalAction::kNone:
      break;
  }
  errno = savedErrno;
}

// Async-signal-safe.
void WriteAll(int fd, const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

[[noreturn]] void RestoreAndTerminate() {
  TerminalConsole::RestoreTerminal();
  std::abort();
}

void AppendText(const char* value) {
  const std::size_t n = std::strlen(value);
  if (restoreState.resetLength + n >= sizeof restoreState.reset) return;
  std::memcpy(restoreState.reset + restoreState.resetLength, value, n);
  restoreState.resetLength += n;
}

void AppendCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  AppendText(value);
}

// The reset sequence: normal attributes, cursor shown, keypad back to normal, out of the
// alternate screen, bracketed paste off. Taken from the terminal description, with the common
// ANSI forms where the description has none.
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
  AppendText(kPasteOff);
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

int EscapeDelay(const char* value) {
  constexpr int kDefault = 25;
  constexpr int kLongest = 10000;
  if (value == nullptr || *value == '\0') return kDefault;
  int delay = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kDefault;
    delay = delay * 10 + (*c - '0');
    if (delay > kLongest) return kLongest;
  }
  return delay;
}

int CursesColour(int programColour) {
  static constexpr int kMap[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kMap[programColour & 7];
}

void TerminalConsole::RestoreTerminal() {
  if (!restoreState.active) return;
  WriteAll(restoreState.fd, restoreState.reset, restoreState.resetLength);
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
  inputFd_ = ::fileno(input_);
  ownSignals_ = options.ownSignals;
  escapeDelay_ =
      options.escapeDelay >= 0 ? options.escapeDelay : EscapeDelay(std::getenv("ESCDELAY"));

  if (const char* current = std::setlocale(LC_CTYPE, nullptr)) previousLocale_ = current;
  ChooseCharacters(options.allowUtf8);

  if (ownSignals_) {
    // The terminal mode to go back to, saved before curses changes it. The handlers go in
    // before curses starts, so curses installs none of its own for these signals; until the
    // reset sequence is ready they only end or stop the program as the signal would.
    restoreState.active = 0;
    restoreState.continued = 0;
    restoreState.fd = outputFd_;
    restoreState.haveMode = ::tcgetattr(outputFd_, &restoreState.mode) == 0;
    if (::pipe2(restoreState.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      restoreState.wake[0] = restoreState.wake[1] = -1;
    }
    for (int n = 1; n < NSIG; ++n) {
      signalActions[n] = ActionFor(n);
      if (signalActions[n] == SignalAction::kNone) continue;
      struct sigaction was {};
      ::sigaction(n, nullptr, &was);
      // A request to end or stop that the program was started with ignored (nohup, a
      // background job) stays ignored.
      const bool request =
          signalActions[n] == SignalAction::kEnd || signalActions[n] == SignalAction::kStop;
      if (request && was.sa_handler == SIG_IGN) {
        signalActions[n] = SignalAction::kNone;
        continue;
      }
      InstallHandler(n, &previousActions[n]);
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
  set_escdelay(escapeDelay_);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  cursorShown_ = curs_set(0) == ERR ? -1 : 0;
  Send(kPasteOn);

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

void TerminalConsole::ChooseCharacters(bool allowUtf8) {
  // The environment's locale with a codeset of its own (not UTF-8, not C or POSIX) is the
  // terminal's; otherwise a UTF-8 locale is taken as before.
  std::unique_ptr<Codeset> codeset;
  const std::string environment = EnvironmentCodeset();
  if (!environment.empty() && !IsUtf8Codeset(environment) &&
      std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = std::make_unique<Codeset>(nl_langinfo(CODESET));
    if (!codeset->Known()) codeset.reset();
  }
  if (codeset) {
    characters_ = allowUtf8 ? Characters::kCodeset : Characters::kAscii;
  } else {
    characters_ = ChooseUtf8Locale() && allowUtf8 ? Characters::kUtf8 : Characters::kAscii;
  }
  const char* name = nl_langinfo(CODESET);
  codesetName_ = name != nullptr ? name : "";

  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const AsciiGlyph standIn = AsciiStandIn(byte);
    Glyph& glyph = glyphs_[byte];
    glyph = Glyph{0, standIn.lineDrawing, standIn.ascii};
    frameBytes_[byte] = std::string(1, standIn.ascii);
    const char32_t character = Cp850Glyph(byte);
    if (characters_ == Characters::kUtf8) {
      glyph.wide = static_cast<wchar_t>(character);
      frameBytes_[byte] = Cp850ToUtf8(std::string(1, static_cast<char>(byte)));
    } else if (characters_ == Characters::kCodeset) {
      // Only a glyph that the codeset has and that takes one cell there is sent as itself.
      const std::optional<std::string> encoded = codeset->Encode(character);
      if (encoded && ::wcwidth(static_cast<wchar_t>(character)) == 1) {
        glyph.wide = static_cast<wchar_t>(character);
        frameBytes_[byte] = *encoded;
      }
    }
  }
  inputCodeset_ = std::move(codeset);
}

void TerminalConsole::RestoreSignals() {
  if (!ownSignals_) return;
  restoreState.active = 0;
  for (int n = 1; n < NSIG; ++n) {
    if (signalActions[n] == SignalAction::kNone) continue;
    ::sigaction(n, &previousActions[n], nullptr);
    signalActions[n] = SignalAction::kNone;
  }
  std::set_terminate(previousTerminate);
  for (int& fd : restoreState.wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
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
  Send(kPasteOff);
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
    for (char c : row) text += frameBytes_[static_cast<std::uint8_t>(c)];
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

void TerminalConsole::DrawCell(int row, int column, const Cell& cell) {
  unsigned attributes = 0;
  const short pair = PairFor(cell.fg, cell.bg, attributes);
  const Glyph& g = glyphs_[cell.ch];
  if (g.wide != 0) {
    const wchar_t glyph[2] = {g.wide, L'\0'};
    cchar_t cc;
    setcchar(&cc, glyph, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &cc);
  } else {
    const chtype ch = g.lineDrawing != '\0'
                          ? NCURSES_ACS(static_cast<unsigned char>(g.lineDrawing))
                          : static_cast<chtype>(static_cast<unsigned char>(g.ascii));
    mvwaddch(stdscr, row - 1, column - 1, ch | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

bool TerminalConsole::DrawChangedCells() {
  const bool all = !presentedValid_;
  bool changed = all;
  for (int r = 1; r <= kScreenRows; ++r) {
    auto& presentedRow = presented_[static_cast<std::size_t>(r - 1)];
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell& cell = screen_.At(r, c);
      Cell& presented = presentedRow[static_cast<std::size_t>(c - 1)];
      if (!all && cell == presented) continue;
      DrawCell(r, c, cell);
      presented = cell;
      changed = true;
    }
  }
  presentedValid_ = true;
  return changed;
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

void TerminalConsole::Send(const char* text) {
  // Curses has no output waiting between two updates, so this goes out in its place.
  WriteAll(outputFd_, text, std::strlen(text));
}

bool TerminalConsole::TooSmall() const {
  return LINES < kScreenRows || COLS < kScreenColumns;
}

void TerminalConsole::DrawNotice() {
  werase(stdscr);
  attrset(A_NORMAL);
  mvwaddstr(stdscr, 0, 0, "Velmorant needs a window of at least 80 x 25 characters.");
  mvwaddstr(stdscr, 2, 0, "Please enlarge the window, or press Escape to quit.");
  const std::string size = "Now: " + std::to_string(COLS) + " x " + std::to_string(LINES);
  mvwaddstr(stdscr, 4, 0, size.c_str());
  leaveok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  noticeShown_ = true;
}

void TerminalConsole::WaitForLargeEnough() {
  while (TooSmall()) {
    DrawNotice();
    TerminalInput input;
    const Read r = ReadInput(-1, input);
    if (r == Read::kContinued) {
      Resume();
    } else if (r == Read::kInput) {
      // Escape quits; every other key typed meanwhile is dropped.
      Decode(input);
      for (const Key& key : keys_) {
        if (key == Key::Char(27)) throw InputEnded();
      }
      keys_.clear();
    }
  }
}

void TerminalConsole::Present() {
  if (closed_) return;
  if (TooSmall()) {
    DrawNotice();
    return;
  }
  if (noticeShown_) {
    werase(stdscr);
    clearok(curscr, TRUE);
    noticeShown_ = false;
    presentedValid_ = false;
  }
  const bool cellsChanged = DrawChangedCells();
  const CursorMark cursor = screen_.CursorVisible()
                                ? CursorMark{true, screen_.CursorRow(), screen_.CursorColumn()}
                                : CursorMark{};
  // Nothing changed since the last frame: curses is not asked at all, unless the whole
  // terminal is to be painted again.
  if (!cellsChanged && cursor == presentedCursor_ && !is_cleared(curscr)) return;
  PlaceCursor();
  presentedCursor_ = cursor;
  wnoutrefresh(stdscr);
  doupdate();
  ++updates_;
}

void TerminalConsole::Repaint() {
  // The terminal may have moved or lost what it showed: paint everything again.
  werase(stdscr);
  clearok(curscr, TRUE);
  presentedValid_ = false;
  Present();
}

void TerminalConsole::Resume() {
  // Stopped, the terminal was given back (or taken by the shell, which put it into its own
  // mode): take it again as it was set up, with the alternate screen, the keypad and
  // bracketed paste, and show the cursor as the model wants it.
  reset_prog_mode();
  const char* enter = tigetstr(const_cast<char*>("smcup"));
  if (enter != nullptr && enter != reinterpret_cast<const char*>(-1)) Send(enter);
  Send(kPasteOn);
  if (curs_set(1) != ERR) cursorShown_ = 1;
}

bool TerminalConsole::TakeContinued() {
  if (!restoreState.continued || !ownSignals_) return false;
  restoreState.continued = 0;
  char drained[16];
  while (restoreState.wake[0] >= 0 && ::read(restoreState.wake[0], drained, sizeof drained) > 0) {
  }
  return true;
}

TerminalConsole::Read TerminalConsole::ReadInput(int milliseconds, TerminalInput& input) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  wtimeout(stdscr, 0);
  while (true) {
    if (TakeContinued()) return Read::kContinued;
    // Curses reads what is waiting (in keypad mode it waits the escape delay for the rest of
    // a key the terminal description knows).
    const int value = wgetch(stdscr);
    if (value == KEY_RESIZE) return Read::kResize;
    if (value != ERR) {
      readErrors_ = 0;
      input = value >= KEY_MIN ? TerminalInput::KeyCode(value)
                               : TerminalInput::Byte(static_cast<std::uint8_t>(value));
      return Read::kInput;
    }
    // Nothing is waiting: wait for the terminal, or for the program to be continued.
    int wait = -1;
    if (milliseconds >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Read::kTimeout;
      wait = static_cast<int>(left);
    }
    const int wake = ownSignals_ ? restoreState.wake[0] : -1;
    struct pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, wake >= 0 ? 2 : 1, wait);
    if (n < 0 && errno != EINTR) throw InputEnded();
    if (n == 0) return Read::kTimeout;
    // Input that curses then cannot read, a hang-up or an error, means the terminal has gone.
    if (n > 0 && fds[0].revents != 0 && ++readErrors_ > 3) throw InputEnded();
  }
}

int TerminalConsole::WaitFor(KeyDecoder::Waiting waiting) const {
  switch (waiting) {
    case KeyDecoder::Waiting::kEscape:
      return 0;  // curses has waited the escape delay for what follows an Escape
    case KeyDecoder::Waiting::kCharacter:
    case KeyDecoder::Waiting::kSequence:
      return escapeDelay_;
    case KeyDecoder::Waiting::kPaste:
      return escapeDelay_ > kPasteGap ? escapeDelay_ : kPasteGap;
    case KeyDecoder::Waiting::kNothing:
      break;
  }
  return 0;
}

std::vector<Key> TerminalConsole::Feed(TerminalInput input) {
  if (inputCodeset_ && input.kind == TerminalInput::Kind::kByte) {
    const std::optional<char32_t> character =
        inputCodeset_->ReadByte(static_cast<std::uint8_t>(input.value));
    if (!character) return {};
    input = TerminalInput::Character(*character);
  }
  return decoder_.Feed(input);
}

void TerminalConsole::Decode(TerminalInput input) {
  auto take = [this](std::vector<Key> keys) {
    for (Key& key : keys) keys_.push_back(std::move(key));
  };
  take(Feed(input));
  // The rest of a character, an escape sequence or a paste comes together with its start; what
  // does not come within its time ends without it.
  while (decoder_.Pending()) {
    TerminalInput more;
    const Read r = ReadInput(WaitFor(decoder_.WaitingFor()), more);
    if (r == Read::kInput) {
      take(Feed(more));
      continue;
    }
    take(decoder_.Flush());
    if (r == Read::kContinued) Resume();
    if (r != Read::kTimeout) Repaint();
  }
}

std::optional<Key> TerminalConsole::DecodeKey(int milliseconds, bool acceptPaste) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  while (true) {
    // A key read waits while the window is too small (a check for a waiting key does not).
    if (milliseconds != 0 && TooSmall()) {
      WaitForLargeEnough();
      Repaint();
    }
    while (!keys_.empty()) {
      Key key = std::move(keys_.front());
      keys_.pop_front();
      if (!key.paste || acceptPaste) return key;
    }
    int wait = -1;
    if (milliseconds >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    TerminalInput input;
    const Read r = ReadInput(wait, input);
    if (r == Read::kInput) {
      Decode(input);
    } else if (r == Read::kTimeout) {
      if (wait >= 0) return std::nullopt;
    } else {
      if (r == Read::kContinued) Resume();
      Repaint();
    }
  }
}

Key TerminalConsole::NextKey() {
  if (closed_) throw InputEnded();
  Present();
  return *DecodeKey(-1, false);
}

Key TerminalConsole::NextKeyOrPaste() {
  if (closed_) throw InputEnded();
  Present();
  return *DecodeKey(-1, true);
}

std::optional<Key> TerminalConsole::WaitKey(int milliseconds) {
  if (closed_) throw InputEnded();
  Present();
  return DecodeKey(milliseconds < 0 ? 0 : milliseconds, false);
}

std::optional<Key> TerminalConsole::PollKey() {
  if (closed_) return std::nullopt;
  return DecodeKey(0, false);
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
