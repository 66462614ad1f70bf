#include "platform/terminal/terminal_console.h"

#include <curses.h>
#include <term.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/codeset.h"
#include "platform/terminal/terminal_signals.h"

// term.h defines names of terminal capabilities as macros; none is used below.
#undef lines
#undef columns

namespace velmorant {

int CursesColour(int programColour) {
  static constexpr int kMap[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kMap[programColour & 7];
}

namespace {

bool HasCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

// A terminal that cannot place the cursor (TERM=dumb) cannot show the screen. Asked of the
// terminal description alone, before anything is sent to the terminal.
void RefuseTerminalWithoutCursorAddressing(const char* type, int fd) {
  int status = 0;
  if (setupterm(type, fd, &status) != OK) return;  // unknown: newterm refuses it
  const bool addressing = HasCapability("cup");
  del_curterm(cur_term);
  if (!addressing) {
    const char* name = type != nullptr ? type : std::getenv("TERM");
    throw std::runtime_error("the terminal cannot place the cursor (TERM=" +
                             std::string(name != nullptr ? name : "") + ")");
  }
}

bool ColoursRefused() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

}  // namespace

void TerminalConsole::RestoreTerminal() {
  terminal::RestoreNow();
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

  monochrome_ = options.monochrome;
  RefuseTerminalWithoutCursorAddressing(options.terminalType, outputFd_);

  if (const char* current = std::setlocale(LC_CTYPE, nullptr)) previousLocale_ = current;
  ChooseCharacters(options.allowUtf8);

  if (ownSignals_) {
    // The terminal mode to go back to is saved before curses changes it, and the handlers go
    // in before curses starts, so curses installs none of its own.
    terminal::TakeSignals(outputFd_);
  }

  terminal_ = newterm(options.terminalType, output_, input_);
  if (terminal_ == nullptr) {
    RestoreSignals();
    std::setlocale(LC_CTYPE, previousLocale_.c_str());
    throw std::runtime_error("the terminal cannot be used (is TERM set?)");
  }
  set_term(terminal_);
  closed_ = false;
  alternateScreen_ = HasCapability("smcup") && HasCapability("rmcup");

  if (ownSignals_) {
    terminal::ArmRestore();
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
  Send(terminal::kPasteOn);

  if (!ColoursRefused() && has_colors() && start_color() == OK) {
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
  terminal::GiveBackSignals();
  ownSignals_ = false;
}

void TerminalConsole::Close(bool keepLastFrame) {
  if (closed_) return;
  // With an alternate screen the normal one still shows the shell's output: the exit text
  // goes below it. Without one the program's screen is the normal one, and is cleared.
  const std::string text = keepLastFrame ? FrameText(!alternateScreen_) : std::string();
  std::string clearScreen;
  if (keepLastFrame && !alternateScreen_) {
    char* clear = tigetstr(const_cast<char*>("clear"));
    clearScreen =
        clear != nullptr && clear != reinterpret_cast<char*>(-1) ? clear : "\033[H\033[2J";
  }
  set_term(terminal_);
  curs_set(1);
  Send(terminal::kPasteOff);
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

std::string TerminalConsole::FrameText(bool blankRows) const {
  int lastRow = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    const std::string row = screen_.Text(r);
    if (row.find_first_not_of(std::string(" \0", 2)) != std::string::npos) lastRow = r;
  }
  std::string text;
  for (int r = 1; r <= lastRow; ++r) {
    std::string row = screen_.Text(r);
    while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
    if (row.empty() && !blankRows) continue;
    for (char c : row) text += frameBytes_[static_cast<std::uint8_t>(c)];
    text += "\n";
  }
  return text;
}

short TerminalConsole::PairFor(int fg, int bg, unsigned& attributes) {
  attributes = 0;
  if (colours_ == 0) {
    // No colours: the pair's own style, else a coloured background inverse, a bright
    // foreground bold.
    CellStyle style{(bg & 7) != 0, fg >= 8, false};
    if (monochrome_ != nullptr) style = monochrome_(fg, bg);
    if (style.reverse) attributes |= A_REVERSE;
    if (style.bold) attributes |= A_BOLD;
    if (style.underline) attributes |= A_UNDERLINE;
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
  terminal::WriteAll(outputFd_, text, std::strlen(text));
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
