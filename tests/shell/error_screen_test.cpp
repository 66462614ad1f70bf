/*
 * Runs the error screen inside a scripted test program and checks what it leaves on the screen, in
 * the sound list and in the key queue; two tests check the tables behind it without drawing
 * anything. The tests follow a failed system call along its way: errno becomes a failure code in
 * FailureCodeForErrno, the code becomes a German text in FailureMessage, and ShowErrorScreen puts
 * the code on row 16 and the text on row 20. Rows read back with Row hold code-page-850 bytes, so
 * the letter ä is the byte 0x84 there, while the full picture is written in ordinary characters.
 */
#include "shell/error_screen.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/failure.h"
#include "store/program.h"
#include "support/screen_picture.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using testing::ShowsPicture;
using testing::TestProgram;

TEST(ErrorScreen, ShowsCodeLocationMessageAndBeepsThreeTimes) {
  TestProgram t;
  // The key is queued before the call because the screen takes one key before it returns; the
  // check on PendingKeys at the end shows that this one was used up.
  t.console.Type({"x"});
  t.Call([](Program& p) { ShowErrorScreen(p, 53, 0); });
  // The upper half of the picture is the 25 rows of text, the lower half has one letter per cell
  // for the colours, explained by the legend between them. A coloured run can be longer than the
  // visible text: "Fehler-Nr.: 53" has 14 characters but 15 cells marked #, because the blank
  // after the number is written in the same colour.
  EXPECT_TRUE(ShowsPicture(t.console.Screen(), R"(
 Velmorant 1.0                            │      Fehler      │  Date:07.03.2026
│                                                                              │
│                                                                              │
│                                                                              │
│                  A C H T U N G !                                             │
│                                                                              │
│                  Es ist ein Fehler Aufgetreten.                              │
│                                                                              │
│                  Bitte notieren Sie sich die untenstehende                   │
│                  Fehlermeldung und rufen Sie Ihr Softwarehaus                │
│                  an.                                                         │
│                                                                              │
│                  Aus Sicherheitsgründen sollten Sie das                      │
│                  Programm verlassen und nochmals neu starten.                │
│                                                                              │
│                  Fehler-Nr.: 53                                              │
│                  in Zeile  : 0                                               │
│                                                                              │
│                                                                              │
├──────────────────Datei nicht gefunden────────────────────────────────────────┤
│                                                                              │
 Taste=weiter



colours: .=7/0 T=0/7 n=4/0 #=5/0 m=6/0
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
...................nnnnnnnnnnnnnnn..............................................
................................................................................
...................nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...............................
................................................................................
...................nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn....................
...................nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.................
...................nnn..........................................................
................................................................................
...................nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.......................
...................nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.................
................................................................................
...................###############..............................................
...................##############...............................................
................................................................................
................................................................................
...................mmmmmmmmmmmmmmmmmmmm.........................................
................................................................................
TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
................................................................................
................................................................................
................................................................................
)"));
  // Comparing the whole list also catches a fourth beep or a sound of another kind.
  EXPECT_EQ(t.console.Sounds(), std::vector<SoundEvent>(3, SoundEvent::Beep()));
  EXPECT_EQ(t.console.PendingKeys(), 0u);
}

// A code without a text still gets the full screen with its number and location; just the message
// is left out.
TEST(ErrorScreen, CodeOutsideTheTableLeavesRowTwentyEmpty) {
  TestProgram t;
  t.console.Type({"x"});
  t.Call([](Program& p) { ShowErrorScreen(p, 3, 100); });
  // Both column bounds are inclusive: 20 to 33 are 14 cells, which is "Fehler-Nr.: 3" and the
  // blank that follows the number. The location 100 is two digits longer than a single digit, so
  // its row is read up to column 35.
  EXPECT_EQ(t.Row(16, 20, 33), "Fehler-Nr.: 3 ");
  EXPECT_EQ(t.Row(17, 20, 35), "in Zeile  : 100 ");
  // The message would stand on the frame's separator row; nothing is written over it.
  EXPECT_EQ(t.Row(20, 2, 79), std::string(78, '\xc4'));
}

TEST(ErrorScreen, MessagesForTheCodesTheProgramMeets) {
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows it: without the split, the b and e of "berlauf" would become part of \x9a. Where the
  // next letter is no hex digit, as in \x84t, one literal is enough.
  const std::pair<int, const char*> table[] = {
      {6,
       "\x9a"
       "berlauf"},
      {7, "Speicherkapazit\x84t reicht nicht aus"},
      {9,
       "Index au\xe1"
       "erhalb des Bereichs"},
      {24, "Laufzeitfehler am Ger\x84t"},
      {25, "Ger\x84tefehler"},
      {57, "Ger\x84te-E/A-Fehler"},
      {61, "Diskette/Festplatte voll"},
      {62, "Eingabe nach Dateiende"},
      {64, "Unzul\x84ssiger Dateiname"},
      {67, "Zu viele Dateien"},
      {68, "Ger\x84t nicht verf\x81gbar"},
      {70, "Zugriff nicht gestattet"},
      {71, "Diskette/Festplatte nicht bereit"},
      {75, "Pfad/Datei-Zugriffsfehler"},
      {76, "Pfad nicht gefunden"},
  };
  for (const auto& [failureCode, message] : table) EXPECT_EQ(FailureMessage(failureCode), message);
  // An unknown code gives an empty text, not a substitute message; the test above relies on this
  // to find row 20 untouched.
  EXPECT_EQ(FailureMessage(3), "");
  EXPECT_EQ(FailureMessage(13), "");
}

// Several errnos share one code: EACCES, EROFS and EPERM all become 70, EIO and EBADF both 57. The
// code on the screen therefore does not tell which errno came first.
TEST(ErrorScreen, ErrnoMapping) {
  // Each code on the right has a text in the message table above. An errno mapped to a code
  // without one would reach the user as a bare number.
  const std::pair<int, int> table[] = {
      {ENOTDIR, 76}, {EACCES, 70}, {EROFS, 70},        {EPERM, 70}, {ENOSPC, 61}, {EIO, 57},
      {EMFILE, 67},  {EISDIR, 75}, {ENAMETOOLONG, 64}, {ENOMEM, 7}, {EBADF, 57},
  };
  for (const auto& [err, failureCode] : table)
    EXPECT_EQ(FailureCodeForErrno(err), failureCode) << err;
}

}  // namespace
}  // namespace velmorant

namespace velmorant {
namespace {

// A device that is not there (a printer without lp or destination) points to the text file;
// no other failure has that line.
TEST(ErrorScreen, DeviceUnavailableNamesTheTextFileBelowItsMessage) {
  const std::string line = "T in the edit screen writes the names to a text file.";
  // Of the four codes, 68 alone gets the hint. The others are close neighbours in meaning, such as
  // 25 for a device error, and must leave the row blank.
  for (const int failure : {68, 25, 53, 71}) {
    // A fresh program for each code keeps the hint shown for 68 from still standing on row 21 when
    // the next code is checked.
    testing::TestProgram t;
    t.console.Type({"x"});
    t.Call([&](Program& p) { ShowErrorScreen(p, failure, 0); });
    // The bounds cover exactly as many cells as the hint has characters, 53 of them in columns 20
    // to 72, so the same row can be compared with the hint or with that many blanks.
    const std::string row = t.Row(21, 20, 19 + static_cast<int>(line.size()));
    EXPECT_EQ(row, failure == 68 ? line : std::string(line.size(), ' ')) << failure;
    // The hint is an addition on the row below; it must not replace the message on row 20.
    if (failure == 68) {
      EXPECT_EQ(t.Row(20, 20, 40), "Ger\x84t nicht verf\x81gbar") << "the German text stays";
    }
  }
}

}  // namespace
}  // namespace velmorant
