// The terminal console on a pseudo-terminal inside the test: which keys it makes of what the
// terminal sends, pastes, the escape delay and the notice of a window that is too small.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/terminal/terminal_console.h"
#include "support/pty_console.h"
#include "support/scoped_environment.h"

namespace velmorant {
namespace {

using testing::PtyConsole;
using testing::WithoutCsi;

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
