// The speaker on a real terminal: bells on the terminal, console tones only on the Linux
// virtual console, decided by probing the terminal once.

#include "platform/devices/speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velmorant {
namespace {

using std::chrono::milliseconds;

// A pipe standing for the terminal: what the speaker writes can be read back.
class FakeTerminal {
 public:
  FakeTerminal() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }
  ~FakeTerminal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int Fd() const { return fds_[1]; }
  std::string Written() {
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int fds_[2];
};

// A clock that only moves when the speaker sleeps or the test lets time pass.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  std::vector<milliseconds> sleeps;
  SpeakerTiming Timing() {
    return SpeakerTiming{[this] { return now; },
                         [this](milliseconds ms) {
                           sleeps.push_back(ms);
                           now += ms;
                         }};
  }
};

TEST(ConsoleBellSettingsTest, PitchAndLengthSequences) {
  struct Case {
    int frequency, milliseconds;
    const char* expected;
  };
  const Case cases[] = {
      {1000, 55, "\x1b[10;1000]\x1b[11;55]"},
      {2000, 110, "\x1b[10;2000]\x1b[11;110]"},
      // The console takes lengths below 2000 ms only, and 0 would not stop the tone.
      {440, 5000, "\x1b[10;440]\x1b[11;1999]"},
      {440, 0, "\x1b[10;440]\x1b[11;1]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleBellSettings(c.frequency, c.milliseconds), c.expected)
        << c.frequency << " Hz, " << c.milliseconds << " ms";
  }
  EXPECT_EQ(kConsoleBellDefaults, "\x1b[10]\x1b[11]");
}

TEST(ConsoleProbeTest, OnlyAVirtualConsoleCountsAsOne) {
  FakeTerminal pipe;
  EXPECT_FALSE(IsVirtualConsole(pipe.Fd())) << "pipe";
  EXPECT_FALSE(TerminalSpeaker(pipe.Fd()).OnVirtualConsole());

  const int pty = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(pty, 0);
  EXPECT_FALSE(IsVirtualConsole(pty)) << "pseudo-terminal, as under a terminal emulator";
  ::close(pty);

  const int file = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  EXPECT_FALSE(IsVirtualConsole(file)) << "/dev/null";
  ::close(file);
  EXPECT_FALSE(IsVirtualConsole(-1));
}

// The kernel's virtual consoles are the character devices of major 4, minors 0 to 63 (tty0 is
// the one in front). Every one of them that can be opened here must be recognised; only where
// none can be opened (a container, no permission) is there nothing to check.
TEST(ConsoleProbeTest, ARealVirtualConsoleIsRecognised) {
  int consoles = 0;
  for (const char* name : {"/dev/tty0", "/dev/tty1", "/dev/tty2"}) {
    const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && major(status.st_rdev) == 4 &&
        minor(status.st_rdev) < 64) {
      ++consoles;
      EXPECT_TRUE(IsVirtualConsole(fd)) << name << " is a virtual console";
    }
    ::close(fd);
  }
  if (consoles == 0)
    GTEST_SKIP() << "no Linux virtual console can be opened here (/dev/tty0, /dev/tty1 and "
                    "/dev/tty2 are missing, not permitted or no virtual consoles)";
}

TEST(TerminalSpeakerTest, BeepIsTheBellAndRepeatedBellsAreSpacedOut) {
  FakeTerminal terminal;
  FakeTime time;
  TerminalSpeaker speaker(terminal.Fd(), false, time.Timing());
  speaker.Beep();
  EXPECT_EQ(terminal.Written(), "\a");
  EXPECT_TRUE(time.sleeps.empty()) << "a single beep costs no waiting";

  // Three beeps of the error screen: three bells, none closer than the gap to the one before.
  speaker.Beep();
  speaker.Beep();
  EXPECT_EQ(terminal.Written(), "\a\a");
  EXPECT_EQ(time.sleeps,
            (std::vector<milliseconds>{TerminalSpeaker::kBellGap, TerminalSpeaker::kBellGap}));

  // After a while without bells, a beep rings at once again; part of the gap is waited out.
  time.sleeps.clear();
  time.now += milliseconds(1000);
  speaker.Beep();
  time.now += milliseconds(200);
  speaker.Beep();
  EXPECT_EQ(terminal.Written(), "\a\a");
  EXPECT_EQ(time.sleeps,
            (std::vector<milliseconds>{TerminalSpeaker::kBellGap - milliseconds(200)}));
}

TEST(TerminalSpeakerTest, ToneOutsideTheVirtualConsoleIsSilentAndImmediate) {
  FakeTerminal terminal;
  FakeTime time;
  TerminalSpeaker speaker(terminal.Fd(), false, time.Timing());
  speaker.Tone(1000, 1);
  speaker.Tone(2000, 18);
  EXPECT_EQ(terminal.Written(), "");
  EXPECT_TRUE(time.sleeps.empty());
}

TEST(TerminalSpeakerTest, ToneOnTheVirtualConsolePlaysForItsTicksThenRestoresTheBell) {
  struct Case {
    int frequency, ticks;
    std::string expected;
    milliseconds wait;
  };
  const Case cases[] = {
      {1000, 1, "\x1b[10;1000]\x1b[11;55]\a\x1b[10]\x1b[11]", milliseconds(55)},
      {2000, 1, "\x1b[10;2000]\x1b[11;55]\a\x1b[10]\x1b[11]", milliseconds(55)},
      {440, 4, "\x1b[10;440]\x1b[11;220]\a\x1b[10]\x1b[11]", milliseconds(220)},
      {0, 1, "", milliseconds(0)},
      {1000, 0, "", milliseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frequency) + " Hz for " + std::to_string(c.ticks) + " ticks");
    FakeTerminal terminal;
    FakeTime time;
    TerminalSpeaker speaker(terminal.Fd(), true, time.Timing());
    speaker.Tone(c.frequency, c.ticks);
    EXPECT_EQ(terminal.Written(), c.expected);
    EXPECT_EQ(time.now - std::chrono::steady_clock::time_point{}, c.wait);
  }
}

TEST(TerminalSpeakerTest, BeepAfterAToneStaysTheUsualBell) {
  FakeTerminal terminal;
  FakeTime time;
  TerminalSpeaker speaker(terminal.Fd(), true, time.Timing());
  speaker.Tone(2000, 1);
  (void)terminal.Written();
  speaker.Beep();
  EXPECT_EQ(terminal.Written(), "\a");
  // The tone's own bell counts for the spacing: the beep waits out the rest of the gap.
  EXPECT_EQ(time.now - std::chrono::steady_clock::time_point{}, TerminalSpeaker::kBellGap);
}

TEST(TerminalSpeakerTest, AClosedTerminalRaisesNothing) {
  FakeTime time;
  TerminalSpeaker speaker(-1, true, time.Timing());
  EXPECT_NO_THROW(speaker.Beep());
  EXPECT_NO_THROW(speaker.Tone(1000, 1));
}

}  // namespace
}  // namespace velmorant
