// The terminal console on a pseudo-terminal inside the test: what it sends for a frame and
// which keys it makes of what the terminal sends.
#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp850.h"
#include "shell/palette.h"
#include "support/scoped_environment.h"
#include "support/scratch_locale.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

// A pseudo-terminal of 80 x 25 (or a given size) with a console on its terminal side.
class PtyConsole {
 public:
  explicit PtyConsole(const char* terminalType, bool allowUtf8 = true, int rows = 25,
                      int columns = 80, int escapeDelay = 25,
                      MonochromeStyle monochrome = nullptr) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    out_ = ::fdopen(::dup(slave_), "w");
    in_ = ::fdopen(::dup(slave_), "r");
    TerminalOptions options;
    options.input = in_;
    options.output = out_;
    options.terminalType = terminalType;
    options.ownSignals = false;
    options.allowUtf8 = allowUtf8;
    options.escapeDelay = escapeDelay;
    options.monochrome = monochrome;
    console = std::make_unique<TerminalConsole>(options);
    started = Output();  // what starting the console sent
  }
  ~PtyConsole() {
    console.reset();
    (void)Output();
    std::fclose(out_);
    std::fclose(in_);
    ::close(slave_);
    ::close(master_);
  }

  // Everything the console sent since the last call.
  std::string Output() {
    std::string out;
    char buffer[4096];
    while (true) {
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (::poll(&p, 1, 30) <= 0) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Bytes as the terminal's keyboard sends them.
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  TextScreen& Screen() { return console->Screen(); }
  std::unique_ptr<TerminalConsole> console;
  std::string started;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
};

// The output without its CSI sequences (cursor moves and colours).
std::string WithoutCsi(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\033' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7e)) ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

std::size_t Count(const std::string& s, char c) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

// Presenting an unchanged model asks curses for nothing; a changed cell or a moved or shown
// cursor does.
TEST(TerminalConsole, OnlyAChangedFrameGoesToCurses) {
  PtyConsole t("tmux-256color");
  t.console->Present();
  (void)t.Output();
  const int first = t.console->Updates();
  EXPECT_EQ(first, 1);
  const struct {
    const char* what;
    std::function<void(TextScreen&)> change;
    bool updates;
  } steps[] = {
      {"nothing", [](TextScreen&) {}, false},
      {"a cell", [](TextScreen& s) { s.Put(3, 3, 'x', 7, 0); }, true},
      {"the same cell again", [](TextScreen& s) { s.Put(3, 3, 'x', 7, 0); }, false},
      {"a colour only", [](TextScreen& s) { s.Put(3, 3, 'x', 7, 1); }, true},
      {"the model's cursor while hidden", [](TextScreen& s) { s.Locate(9, 9); }, false},
      {"the cursor shown", [](TextScreen& s) { s.ShowCursor(true); }, true},
      {"the shown cursor moved", [](TextScreen& s) { s.Locate(10, 9); }, true},
      {"the cursor hidden", [](TextScreen& s) { s.ShowCursor(false); }, true},
      {"the whole screen cleared to what it was",
       [](TextScreen& s) {
         s.Clear();
         s.Put(3, 3, 'x', 7, 1);
       },
       false},
  };
  int expected = first;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(t.Screen());
    t.console->Present();
    if (step.updates) ++expected;
    EXPECT_EQ(t.console->Updates(), expected);
    if (!step.updates) {
      EXPECT_EQ(t.Output(), "");
    } else {
      (void)t.Output();
    }
  }
}

TEST(TerminalConsole, UnchangedFrameSendsNothingAndAChangeSendsLittle) {
  PtyConsole t("tmux-256color");
  t.Screen().Locate(5, 30);
  t.Screen().Write("1 - Memo load");
  t.console->Present();
  const std::string first = t.Output();
  EXPECT_NE(first.find("1 - Memo load"), std::string::npos);
  t.console->Present();
  EXPECT_EQ(t.Output(), "");
  t.Screen().Put(14, 40, '7', 7, 1);
  t.console->Present();
  const std::string change = t.Output();
  EXPECT_NE(change.find('7'), std::string::npos);
  EXPECT_LT(change.size(), 40u) << change;
  // No clear-screen in an update.
  EXPECT_EQ(change.find("\033[2J"), std::string::npos);
  EXPECT_EQ(change.find("\033[J"), std::string::npos);
}

// A frame with the bytes 7, 13 and 27 in it sends exactly what the same frame with three
// letters sends, with only the letters replaced by the glyphs: no bell, carriage return or
// escape of the terminal comes from those bytes.
TEST(TerminalConsole, ControlBytesAreSentAsGlyphsOnly) {
  auto frameWith = [](const std::string& bytes) {
    PtyConsole t("tmux-256color");
    t.console->Present();
    (void)t.Output();
    t.Screen().Locate(5, 10);
    t.Screen().Write(bytes);
    t.console->Present();
    return t.Output();
  };
  const std::string letters = frameWith("abc");
  const std::string controls = frameWith("\x07\x0d\x1b");
  const std::string glyphs = Cp850ToUtf8("\x07\x0d\x1b");
  ASSERT_EQ(glyphs, "\u2022\u266A\u2190");
  std::string expected = letters;
  const auto at = expected.find("abc");
  ASSERT_NE(at, std::string::npos) << letters;
  expected.replace(at, 3, glyphs);
  EXPECT_EQ(controls, expected);
  EXPECT_EQ(Count(controls, '\x07'), 0u);
  EXPECT_EQ(Count(controls, '\x1b'), Count(letters, '\x1b'));
  EXPECT_EQ(Count(controls, '\r'), Count(letters, '\r'));
}

TEST(TerminalConsole, ColoursOnSixteenAndEightColourTerminals) {
  const struct {
    const char* terminal;
    int colours;
    int fg, bg;
    const char* sequence;
  } cases[] = {
      // The program's 1 is blue (curses 4), 4 is red (curses 1), 6 brown (curses 3).
      {"xterm-256color", 16, 1, 4, "\033[34m\033[41m"},
      {"xterm-256color", 16, 6, 3, "\033[33m\033[46m"},
      {"xterm-256color", 16, 12, 9, "\033[91m\033[104m"},
      {"xterm-256color", 16, 15, 0, "\033[97m\033[40m"},
      // Eight colours: a bright foreground is bold, a bright background its dark form.
      {"xterm", 8, 12, 9, "\033[0;1m"},
      {"xterm", 8, 12, 9, "\033[31m\033[44m"},
      {"xterm", 8, 7, 1, "\033[37m\033[44m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " " + std::to_string(c.fg) + " on " +
                 std::to_string(c.bg));
    PtyConsole t(c.terminal);
    EXPECT_EQ(t.console->Colours(), c.colours);
    t.console->Present();
    (void)t.Output();
    t.Screen().Put(3, 3, 'Q', c.fg, c.bg);
    t.console->Present();
    const std::string out = t.Output();
    EXPECT_NE(out.find(c.sequence), std::string::npos) << out;
  }
}

TEST(TerminalConsole, AsciiStandInsAndLineDrawingWithoutUtf8) {
  PtyConsole t("xterm", /*allowUtf8=*/false);
  EXPECT_FALSE(t.console->Utf8());
  t.console->Present();
  (void)t.Output();
  t.Screen().Locate(2, 1);
  t.Screen().Write("\xb3\x84\x07z");  // │ ä • z
  t.console->Present();
  const std::string out = t.Output();
  // Line drawing on (ESC ( 0), the vertical line, then back to ASCII for the letters.
  EXPECT_NE(WithoutCsi(out).find("\033(0x\033(Ba\033(0~\033(Bz"), std::string::npos) << out;
  for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << out;
  EXPECT_EQ(Count(out, '\x07'), 0u);

  const struct {
    int byte;
    char ascii;
    char line;
  } cases[] = {{179, '|', 'x'}, {196, '-', 'q'}, {195, '+', 't'}, {180, '+', 'u'},
               {218, '+', 'l'}, {132, 'a', 0},   {225, 's', 0},   {245, 'S', 0},
               {7, '*', '~'},   {13, 'd', 0},    {27, '<', ','},  {0, ' ', 0},
               {127, '^', 0},   {65, 'A', 0},    {255, ' ', 0},   {219, '#', '0'}};
  for (const auto& c : cases) {
    const AsciiGlyph g = AsciiStandIn(static_cast<std::uint8_t>(c.byte));
    EXPECT_EQ(g.ascii, c.ascii) << "byte " << c.byte;
    EXPECT_EQ(g.lineDrawing, c.line) << "byte " << c.byte;
  }
  for (int b = 0; b < 256; ++b) {
    const AsciiGlyph g = AsciiStandIn(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(g.ascii >= 32 && g.ascii < 127) << "byte " << b;
  }
}

TEST(TerminalConsole, CursorOnlyForLineInput) {
  PtyConsole t("tmux-256color");
  t.console->Present();
  (void)t.Output();
  t.Screen().Locate(7, 12);
  t.Screen().ShowCursor(true);
  t.console->Present();
  const std::string shown = t.Output();
  EXPECT_NE(shown.find("\033[?25h"), std::string::npos) << shown;   // cursor shown
  EXPECT_NE(shown.find("\033[7;12H"), std::string::npos) << shown;  // at the model's cursor
  t.Screen().ShowCursor(false);
  t.console->Present();
  EXPECT_NE(t.Output().find("\033[?25l"), std::string::npos);
}

TEST(TerminalConsole, KeysFromTheTerminal) {
  PtyConsole t("xterm-256color");
  const struct {
    std::string bytes;
    Key key;
  } cases[] = {
      {"\r", Key::Char(13)},
      {"\x1bOP", Key::Extended(59)},
      {"\x1b[21~", Key::Extended(68)},
      {"\x1bOA", Key::Extended(72)},
      {"\x1b[A", Key::Extended(72)},
      {"\x1b[6~", Key::Extended(81)},
      {"\x1b[5~", Key::Extended(73)},
      {"\x1bOH", Key::Extended(71)},
      {"\x1b[3~", Key::Extended(83)},
      {"\x1b[2~", Key::Extended(82)},
      {"\x7f", Key::Char(8)},
      {"\b", Key::Char(8)},
      {"\t", Key::Char(9)},
      {"\xc3\xa4", Key::Char(132)},
      {"\xc2\xa7", Key::Char(245)},
      {"\x1bx", Key::Extended(45)},
      {"\x03q", Key::Char('q')},
      {"\xe2\x82\xac!", Key::Char('!')},
      {"\x1b", Key::Char(27)},
  };
  for (const auto& c : cases) {
    t.Send(c.bytes);
    EXPECT_EQ(t.console->NextKey(), c.key) << "bytes " << ::testing::PrintToString(c.bytes);
  }
}

TEST(TerminalConsole, WaitKeyTimesOutAndPollKeyTakesATypedKey) {
  PtyConsole t("tmux-256color");
  EXPECT_EQ(t.console->WaitKey(30), std::nullopt);
  EXPECT_EQ(t.console->PollKey(), std::nullopt);
  t.Send("m");
  (void)t.Output();
  std::optional<Key> key;
  for (int i = 0; i < 50 && !key; ++i) key = t.console->WaitKey(20);
  EXPECT_EQ(key, Key::Char('m'));
  t.Send("M");
  ::usleep(20000);
  EXPECT_EQ(t.console->PollKey(), Key::Char('M'));
  EXPECT_EQ(t.console->PollKey(), std::nullopt);
}

// The exit text stays when the console closes: on a terminal with an alternate screen as a line
// on the normal screen below what the shell showed before (nothing cleared), on one without
// on the cleared screen as the frame had it.
TEST(TerminalConsole, ExitTextStaysOnTheNormalScreen) {
  const struct {
    const char* terminal;
    bool alternate;
    std::string after;  // everything after the last sequence of the close
  } cases[] = {
      {"tmux-256color", true, "Goodbye...\r\n"},
      {"linux", false, "\r\n\r\nGoodbye...\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    PtyConsole t(c.terminal);
    EXPECT_EQ(t.console->AlternateScreen(), c.alternate);
    EXPECT_EQ(t.started.find("\033[?1049h") != std::string::npos, c.alternate) << t.started;
    t.Screen().Clear();
    t.Screen().Locate(3, 1);
    t.Screen().Write("Goodbye...");
    t.console->Present();
    (void)t.Output();
    t.console->Close(true);
    const std::string out = t.Output();
    const auto text = out.rfind(c.after);
    ASSERT_NE(text, std::string::npos) << ::testing::PrintToString(out);
    EXPECT_EQ(text + c.after.size(), out.size()) << ::testing::PrintToString(out);
    const std::string before = out.substr(0, text);
    const bool cleared = before.find("\033[H\033[J") != std::string::npos ||
                         before.find("\033[H\033[2J") != std::string::npos;
    EXPECT_EQ(cleared, !c.alternate) << ::testing::PrintToString(before);
    if (c.alternate) {
      EXPECT_NE(before.find("\033[?1049l"), std::string::npos) << ::testing::PrintToString(out);
    }
    t.console->Close(true);  // a second close does nothing
    EXPECT_EQ(t.Output(), "");
  }
}

// A terminal that cannot place the cursor is refused before a byte is sent to it.
TEST(TerminalConsole, TerminalWithoutCursorAddressingIsRefusedSilently) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  std::FILE* out = ::fdopen(::dup(slave), "w");
  std::FILE* in = ::fdopen(::dup(slave), "r");
  TerminalOptions options;
  options.input = in;
  options.output = out;
  options.terminalType = "dumb";
  options.ownSignals = false;
  try {
    TerminalConsole console(options);
    ADD_FAILURE() << "a dumb terminal was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("dumb"), std::string::npos) << e.what();
  }
  std::fflush(out);
  struct pollfd p {
    master, POLLIN, 0
  };
  EXPECT_EQ(::poll(&p, 1, 50), 0) << "bytes were sent";
  std::fclose(out);
  std::fclose(in);
  ::close(slave);
  ::close(master);
}

// With NO_COLOR set no colour is sent, and each pair is drawn in the style given for it.
TEST(TerminalConsole, NoColorSendsStylesInsteadOfColours) {
  const auto style = [](int fg, int bg) -> CellStyle {
    if (fg == 1) return {.reverse = true};
    if (fg == 2) return {.bold = true, .underline = true};
    if (bg == 3) return {.underline = true};
    return {};
  };
  const struct {
    const char* noColor;
    int colours;
  } cases[] = {{"1", 0}, {"", 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("NO_COLOR=") + c.noColor);
    testing::ScopedEnvironment environment({{"NO_COLOR", c.noColor}});
    PtyConsole t("xterm-256color", true, 25, 80, 25, style);
    EXPECT_EQ(t.console->Colours(), c.colours);
    t.console->Present();
    (void)t.Output();
    t.Screen().Put(3, 3, 'R', 1, 0);
    t.console->Present();
    const std::string reverse = t.Output();
    t.Screen().Put(4, 3, 'B', 2, 0);
    t.console->Present();
    const std::string boldUnderline = t.Output();
    t.Screen().Put(5, 3, 'U', 7, 3);
    t.console->Present();
    const std::string underline = t.Output();
    const std::string all = reverse + boldUnderline + underline;
    // Whether a select-graphic-rendition sequence sets a colour (30-49, 90-107).
    bool anyColour = false;
    for (std::size_t at = all.find("\033["); at != std::string::npos;
         at = all.find("\033[", at + 1)) {
      const std::size_t end = all.find_first_of(
          "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", at + 2);
      if (end == std::string::npos || all[end] != 'm') continue;
      std::string parameter;
      for (std::size_t i = at + 2; i <= end; ++i) {
        if (all[i] >= '0' && all[i] <= '9') {
          parameter += all[i];
          continue;
        }
        const int n = parameter.empty() ? 0 : std::stoi(parameter);
        if ((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) anyColour = true;
        parameter.clear();
      }
    }
    if (c.colours == 0) {
      EXPECT_FALSE(anyColour) << ::testing::PrintToString(all);
      EXPECT_NE(reverse.find("7m"), std::string::npos) << ::testing::PrintToString(reverse);
      EXPECT_NE(boldUnderline.find("1;4m"), std::string::npos)
          << ::testing::PrintToString(boldUnderline);
      EXPECT_NE(underline.find("4m"), std::string::npos) << ::testing::PrintToString(underline);
      EXPECT_EQ(underline.find("7m"), std::string::npos) << ::testing::PrintToString(underline);
    } else {
      EXPECT_TRUE(anyColour) << ::testing::PrintToString(all);
    }
  }
}

// Bytes that no UTF-8 decoder takes, through curses as the terminal sends them: each arrives as
// its Latin-1 character (or nothing), and the keys after it arrive at once.
TEST(TerminalConsole, BrokenBytesNeverHoldBackTheNextKey) {
  PtyConsole t("xterm-256color");
  const struct {
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"\xe4\r", {Key::Char(0x84), Key::Char(13)}},
      {"\xa7\x1b", {Key::Char(245), Key::Char(27)}},
      {"\xf5\xc2x", {Key::Char(0xE4), Key::Char(0xB6), Key::Char('x')}},
      {"\xff\x80\r", {Key::Char(0x98), Key::Char(13)}},
      {"\xc2", {Key::Char(0xB6)}},
      {"\xe2\x82\x1b[B", {Key::Char(0x83), Key::Extended(scan::kDown)}},
      {"\xe4" + std::string(150, 'a') + "\x1b", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    t.Send(c.bytes);
    std::vector<Key> expected = c.keys;
    if (expected.empty()) {  // the long case: ä, 150 times a, Escape
      expected.push_back(Key::Char(0x84));
      expected.insert(expected.end(), 150, Key::Char('a'));
      expected.push_back(Key::Char(27));
    }
    for (const Key& key : expected) EXPECT_EQ(t.console->NextKey(), key);
    EXPECT_EQ(t.console->WaitKey(60), std::nullopt);
  }
}

// A terminal of a Latin-1 locale: letters go out and come in as Latin-1 bytes, the box lines
// through the terminal's line-drawing set, and only what Latin-1 lacks as ASCII stand-ins.
TEST(TerminalConsole, Latin1LocaleDrawsAndReadsItsOwnCodeset) {
  testing::TestProgram scratch;
  const testing::ScratchLocale locale = testing::MakeScratchLocale(scratch.Dir() / "locales");
  if (!locale.whyNot.empty()) GTEST_SKIP() << locale.whyNot;
  testing::ScopedEnvironment environment(
      {{"LOCPATH", locale.locpath.c_str()}, {"LC_ALL", locale.name.c_str()}});
  auto t = std::make_unique<PtyConsole>("xterm");
  EXPECT_EQ(t->console->CharacterSet(), TerminalConsole::Characters::kCodeset);
  EXPECT_EQ(t->console->CodesetName(), "ISO-8859-1");
  t->console->Present();
  (void)t->Output();

  t->Screen().Locate(2, 1);
  t->Screen().Write("\x84\xb3\xe1\x9f\x15\x07\xc4z");  // ä │ ß ƒ § • ─ z
  t->console->Present();
  const std::string out = t->Output();
  // ä, the line drawing set for │, ß, f for ƒ (Latin-1 has none), § (byte 21's glyph is in
  // Latin-1), the line-drawing set again for • and ─, then z.
  EXPECT_NE(WithoutCsi(out).find("\xe4\033(0x\033(B\xdf"
                                 "f\xa7\033(0~q\033(Bz"),
            std::string::npos)
      << ::testing::PrintToString(out);

  const struct {
    std::string bytes;
    std::vector<Key> keys;
  } typed[] = {
      {"\xe4", {Key::Char(0x84)}},                       // ä
      {"\xa7", {Key::Char(245)}},                        // §: stores bookmark 3
      {"\xdf\xfc", {Key::Char(0xE1), Key::Char(0x81)}},  // ß ü
      {"\xc3\xa4", {Key::Char(0xC7), Key::Char(0xCF)}},  // Ã ¤: Latin-1, not one UTF-8 ä
      {"\x85x", {Key::Char('x')}},                       // a C1 control gives no key
  };
  for (const auto& c : typed) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    t->Send(c.bytes);
    for (const Key& key : c.keys) EXPECT_EQ(t->console->WaitKey(2000), key);
    EXPECT_EQ(t->console->WaitKey(60), std::nullopt);
  }

  // The exit text left on the normal screen is Latin-1 too.
  t->Screen().Clear();
  t->Screen().Write(
      "Gr\x81\xe1"
      "e \xc4");  // Grüße ─
  t->console->Present();
  (void)t->Output();
  t->console->Close(true);
  EXPECT_NE(t->Output().find("Gr\xfc\xdf"
                             "e -\r\n"),
            std::string::npos);
}

TEST(TerminalConsole, BracketedPasteIsAskedForAndGivenBack) {
  PtyConsole t("tmux-256color");
  EXPECT_NE(t.started.find("\033[?2004h"), std::string::npos) << t.started;
  t.console->Close(false);
  EXPECT_NE(t.Output().find("\033[?2004l"), std::string::npos);
}

// A paste reaches only a read that asks for it; every other read drops it whole and takes the
// key after it. A paste whose end never comes ends when nothing more comes.
TEST(TerminalConsole, APasteArrivesWholeOnlyWhereItIsAskedFor) {
  PtyConsole t("xterm-256color");
  const std::string paste = "\x1b[200~ab\r\ncd\x1b[A\xe4\x1b[201~";
  t.Send(paste + "x");
  EXPECT_EQ(t.console->NextKey(), Key::Char('x'));
  t.Send(paste + "y");
  EXPECT_EQ(t.console->NextKeyOrPaste(), Key::Paste("abcd\x84"));
  EXPECT_EQ(t.console->NextKeyOrPaste(), Key::Char('y'));
  t.Send(paste);
  EXPECT_EQ(t.console->WaitKey(100), std::nullopt) << "a paste does not end a pause";
  t.Send(paste + "z");
  ::usleep(20000);
  EXPECT_EQ(t.console->PollKey(), Key::Char('z'));
  t.Send("\x1b[200~zz");
  EXPECT_EQ(t.console->NextKeyOrPaste(), Key::Paste("zz"));
  t.Send("q");
  EXPECT_EQ(t.console->NextKey(), Key::Char('q'));
}

// Without colours the program's own pairs keep apart what their colours tell: the current bank
// and sound, the buffer's origin, an input field and its cursor in both modes.
TEST(TerminalConsole, WithoutColoursThePairsOfTheScreensStayApart) {
  testing::ScopedEnvironment environment({{"NO_COLOR", "yes"}});
  PtyConsole t("xterm-256color", true, 25, 80, 25, MonochromeStyleOf);
  const struct {
    ColourPair pair;
    const char* sgr;  // the attributes sent for it
    const char* what;
  } cases[] = {
      {colour::kCurrent, "\033[0;1;7m", "current bank and sound: reverse, bold"},
      {colour::kOrigin, "\033[0;1;4m", "the buffer's origin: bold, underlined"},
      {colour::kField, "\033[0;7m", "an input field: reverse"},
      {colour::kFieldCursor, "\033[0;1m", "its cursor, overwriting: bold, not reverse"},
      {colour::kFieldInsertCursor, "\033[0;1;4m", "its cursor, inserting: bold, underlined"},
      {colour::kTitle, "\033[0;7m", "the title line: reverse"},
  };
  t.console->Present();
  (void)t.Output();
  int row = 2;
  for (const auto& c : cases) {
    t.Screen().Put(row++, 5, 'Z', c.pair.fg, c.pair.bg);
    t.console->Present();
    const std::string out = t.Output();
    EXPECT_NE(out.find(std::string(c.sgr) + "Z"), std::string::npos)
        << c.what << ": " << ::testing::PrintToString(out);
  }
}

// Inside a paste its end marker may come slowly, in pieces far apart (a slow link); a paste
// whose end never comes takes what follows within a second of the last byte and ends a second
// after it, the keys after that acting as keys.
TEST(TerminalConsole, APasteWaitsForASlowEndMarkerAndEndsAfterASecondWithout) {
  PtyConsole t("xterm-256color");
  const struct {
    std::vector<std::string> pieces;  // sent 150 ms apart
    const char* what;
  } cases[] = {
      {{"\x1b[200~new", "\x1b", "[201~"}, "the Escape of the end marker alone"},
      {{"\x1b[200~new", "\x1b[20", "1~"}, "the end marker split inside"},
      {{"\x1b[200~ne", "w", "\x1b[", "2", "01~"}, "text and end marker in pieces"},
  };
  for (const auto& c : cases) {
    std::thread sender([&] {
      for (const std::string& piece : c.pieces) {
        t.Send(piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      t.Send("\r");
    });
    EXPECT_EQ(t.console->NextKeyOrPaste(), Key::Paste("new")) << c.what;
    EXPECT_EQ(t.console->NextKeyOrPaste(), Key::Char(13)) << c.what;
    sender.join();
  }

  std::thread sender([&] {
    t.Send("\x1b[200~ab");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    t.Send("c");  // within the paste's second
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    t.Send("m");  // after it: a key
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(t.console->NextKeyOrPaste(), Key::Paste("abc"));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(t.console->NextKeyOrPaste(), Key::Char('m'));
  sender.join();
  EXPECT_GE(took, std::chrono::milliseconds(1500)) << "the paste ended before its second";
}

TEST(TerminalConsole, EscapeDelayFromTheEnvironmentValue) {
  const struct {
    const char* value;
    int delay;
  } cases[] = {{nullptr, 25}, {"", 25},   {"0", 0},     {"40", 40},  {"300", 300},
               {"abc", 25},   {"-5", 25}, {"12ms", 25}, {" 50", 25}, {"99999999999", 10000}};
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeDelay(c.value), c.delay) << (c.value ? c.value : "(unset)");
  }
}

// A cursor key whose bytes come apart: within the escape delay it is the key, after it an
// Escape and two characters.
TEST(TerminalConsole, EscapeDelayDecidesBetweenAKeyAndEscape) {
  const struct {
    int escapeDelay;
    int gap;  // milliseconds between the Escape and the rest
    std::vector<Key> keys;
  } cases[] = {
      {400, 100, {Key::Extended(scan::kDown)}},
      {25, 250, {Key::Char(27), Key::Char('['), Key::Char('B')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("delay " + std::to_string(c.escapeDelay));
    PtyConsole t("xterm-256color", true, 25, 80, c.escapeDelay);
    std::thread typist([&] {
      t.Send("\x1b");
      std::this_thread::sleep_for(std::chrono::milliseconds(c.gap));
      t.Send("[B");
    });
    std::vector<Key> keys;
    for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(t.console->NextKey());
    typist.join();
    EXPECT_EQ(keys, c.keys);
  }
}

// In a window that is too small a key read shows the notice; Escape there quits, other keys
// are dropped. A check for a waiting key does not wait for the window.
TEST(TerminalConsole, EscapeQuitsAtTheSmallWindowNotice) {
  PtyConsole t("tmux-256color", true, 24, 80);
  EXPECT_EQ(t.console->PollKey(), std::nullopt);
  t.Send("x\r");
  EXPECT_THROW(
      {
        std::thread typist([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          t.Send("\x1b");
        });
        try {
          (void)t.console->NextKey();
        } catch (...) {
          typist.join();
          throw;
        }
        typist.join();
      },
      InputEnded);
  const std::string out = WithoutCsi(t.Output());
  EXPECT_NE(out.find("Please enlarge the window, or press Escape to quit."), std::string::npos)
      << out;
  EXPECT_NE(out.find("Now: 80 x 24"), std::string::npos) << out;
}

}  // namespace
}  // namespace velmorant
