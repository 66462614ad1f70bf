// The terminal console on a pseudo-terminal inside the test: what it sends for a frame, in
// colours or styles, in UTF-8 or the locale's own codeset, and what stays when it closes.
#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "platform/cp850.h"
#include "shell/palette.h"
#include "support/pty_console.h"
#include "support/scoped_environment.h"
#include "support/scratch_locale.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using testing::Count;
using testing::PtyConsole;
using testing::WithoutCsi;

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

}  // namespace
}  // namespace velmorant
