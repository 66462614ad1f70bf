// The commands for scripts, run as the real binary: list, find, same, dups, diff and history
// answer a line each with grep's exit status, in the locale's codeset and without control
// bytes, and write nothing.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program_run.h"
#include "editor/edit_screen.h"
#include "editor/transfer.h"
#include "store/memory_file.h"
#include "store/memory_layout.h"
#include "support/scratch_locale.h"
#include "support/test_program.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;

void SetSoundName(Bytes& bytes, int user, int bank, int sound, const std::string& name) {
  const std::string padded = (name + std::string(16, ' ')).substr(0, 16);
  std::copy(padded.begin(), padded.end(), bytes.begin() + (RecordPosition(user, bank, sound) - 1));
}
void SetBankName(Bytes& bytes, int user, int bank, const std::string& name) {
  const std::string padded = (name + std::string(16, ' ')).substr(0, 16);
  std::copy(padded.begin(), padded.end(), bytes.begin() + (BankNamePosition(user, bank) - 1));
}
// Gives a sound the data of another one (of the same or another file).
void CopyData(const Bytes& from, int u1, int b1, int s1, Bytes& to, int u2, int b2, int s2) {
  const auto source = from.begin() + (RecordPosition(u1, b1, s1) - 1) + kSoundDataOffset;
  std::copy(source, source + kSoundDataLength,
            to.begin() + (RecordPosition(u2, b2, s2) - 1) + kSoundDataOffset);
}

// Every file below a folder with its size and contents, to show that nothing was written.
std::map<std::string, Bytes> Snapshot(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    files[e.path().string()] = TestProgram::ReadFile(e.path());
  }
  return files;
}

// A collection in the working directory:
//   A.tm        names with a letter of code page 850 (ü is 0x81), a bank name with a tab and
//               an Escape sequence;
//   sub/B.TM    A.tm with the data of 1 01 1 and 1 01 2 exchanged and new data at 2 02 2;
//   Flügel.tm   (a UTF-8 name) another memory file with one piano;
//   twins/      two files with two groups of equal data;
//   ../latin/   (beside the working directory) a file whose name is Latin-1 bytes, which a
//               UTF-8 system lists with a stand-in; it is read through the one name listed so.
struct ScriptScratch : Scratch {
  fs::path latin = base.Dir() / "latin";
  Bytes a = MakeMemoryFile(1);
  Bytes b;
  ScriptScratch() {
    SetSoundName(a, 1, 3, 2, "Grand Piano");
    SetSoundName(a, 2, 16, 8,
                 "Piano \x81"
                 "ber");
    SetBankName(a, 1, 1, "Fl\x81gel\tX\x1b[2J");
    b = a;
    CopyData(a, 1, 1, 1, b, 1, 1, 2);
    CopyData(a, 1, 1, 2, b, 1, 1, 1);
    std::fill_n(b.begin() + (RecordPosition(2, 2, 2) - 1) + kSoundDataOffset, kSoundDataLength,
                0x77);
    Bytes other = MakeMemoryFile(2);
    SetSoundName(other, 1, 1, 1, "piano-2");
    Bytes x = MakeMemoryFile(3);
    Bytes y = MakeMemoryFile(4);
    CopyData(x, 1, 1, 3, x, 1, 2, 1);
    CopyData(x, 1, 1, 3, y, 2, 5, 5);
    CopyData(y, 1, 1, 1, x, 2, 1, 1);
    for (const fs::path& d : {work / "sub", work / "twins", latin}) fs::create_directory(d);
    TestProgram::WriteFile(work / "A.tm", a);
    TestProgram::WriteFile(work / "sub" / "B.TM", b);
    TestProgram::WriteFile(work / "Fl\xc3\xbcgel.tm", other);
    TestProgram::WriteFile(work / "twins" / "X.tm", x);
    TestProgram::WriteFile(work / "twins" / "Y.tm", y);
    TestProgram::WriteFile(latin / "L\xfctt.tm", x);
  }
};

bool HasControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && c != '\t' && c != '\n') || byte == 127;
  });
}

TEST(ScriptCommands, AnswerLineByLineWithTheGrepExitStatusAndWriteNothing) {
  ScriptScratch s;
  const auto snapshot = Snapshot(s.work);
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"find", "piano", "."},
       0,
       "A.tm\t1\t03\t2\tGrand Piano\n"
       "A.tm\t2\t16\t8\tPiano \xc3\xbc"
       "ber\n"
       "Fl\xc3\xbcgel.tm\t1\t01\t1\tpiano-2\n"
       "sub/B.TM\t1\t03\t2\tGrand Piano\n"
       "sub/B.TM\t2\t16\t8\tPiano \xc3\xbc"
       "ber\n",
       ""},
      {{"find",
        " \xc3\x9c"
        "BER ",
        "sub"},
       1,
       "",
       ""},  // Ü is not folded onto ü
      {{"find",
        "\xc3\xbc"
        "ber",
        "sub"},
       0,
       "sub/B.TM\t2\t16\t8\tPiano \xc3\xbc"
       "ber\n",
       ""},
      {{"find", "no such sound", "."}, 1, "", ""},
      {{"find", "  ", "."}, 2, "", "velmorant: the search text is blank\n"},
      {{"find", "\xe2\x82\xac", "."},  // € has no code-page-850 form
       2,
       "",
       "velmorant: '\xe2\x82\xac' has a character that no memory file can hold\n"},
      {{"same", "A.tm", "1", "1", "1", "."}, 0, "sub/B.TM\t1\t01\t2\tSnd1-1-01-2\n", ""},
      {{"same", "A.tm", "1", "01", "2", "sub"}, 0, "sub/B.TM\t1\t01\t1\tSnd1-1-01-1\n", ""},
      {{"same", "A.tm", "1", "3", "2", "twins"}, 1, "", ""},
      {{"same", "A.tm", "3", "1", "1", "."},
       2,
       "",
       "velmorant: no such sound: user 1-2, bank 1-16, sound 1-8\n"},
      {{"same", "A.tm", "1", "17", "1"},
       2,
       "",
       "velmorant: no such sound: user 1-2, bank 1-16, sound 1-8\n"},
      {{"dups", "twins"},
       0,
       "twins/X.tm\t1\t01\t3\ntwins/X.tm\t1\t02\t1\ntwins/Y.tm\t2\t05\t5\n\n"
       "twins/X.tm\t2\t01\t1\ntwins/Y.tm\t1\t01\t1\n",
       ""},
      {{"dups", "sub"}, 1, "", ""},
      {{"diff", "A.tm", "sub/B.TM"},
       0,
       "moved\tA.tm\t1\t01\t1\tSnd1-1-01-1\tsub/B.TM\t1\t01\t2\tSnd1-1-01-2\n"
       "moved\tA.tm\t1\t01\t2\tSnd1-1-01-2\tsub/B.TM\t1\t01\t1\tSnd1-1-01-1\n"
       "only\tA.tm\t2\t02\t2\tSnd1-2-02-2\n"
       "only\tsub/B.TM\t2\t02\t2\tSnd1-2-02-2\n",
       ""},
      {{"diff", "A.tm", "A.tm"}, 1, "", ""},
      {{"diff", "A.tm", "missing.tm"},
       2,
       "",
       "velmorant: cannot read missing.tm: Datei nicht gefunden (53)\n"},
      {{"list", "nothere.tm"},
       2,
       "",
       "velmorant: cannot read nothere.tm: Datei nicht gefunden (53)\n"},
      {{"list", "sub"}, 2, "", "velmorant: cannot read sub: Pfad/Datei-Zugriffsfehler (75)\n"},
      {{"find", "piano", "../latin"}, 1, "", ""},
      {{"find", "piano", "nowhere"},
       2,
       "",
       "velmorant: cannot read nowhere/: Pfad nicht gefunden (76)\n"
       "velmorant: 1 file or folder could not be read\n"},
      {{"dups", "A.tm"},
       2,
       "",
       "velmorant: cannot read A.tm/: Pfad nicht gefunden (76)\n"
       "velmorant: 1 file or folder could not be read\n"},
      {{"list"}, 2, "", "velmorant: usage: velmorant list FILE.tm (try --help)\n"},
      {{"dups", ""}, 2, "", "velmorant: an empty argument names no folder\n"},
      {{"find", "piano", ""}, 2, "", "velmorant: an empty argument names no folder\n"},
      {{"find"}, 2, "", "velmorant: usage: velmorant find TEXT [FOLDER] (try --help)\n"},
      {{"dups", "a", "b"}, 2, "", "velmorant: usage: velmorant dups [FOLDER] (try --help)\n"},
      {{"diff", "A.tm"}, 2, "", "velmorant: usage: velmorant diff A.tm B.tm (try --help)\n"},
      {{"same", "A.tm", "1", "1"},
       2,
       "",
       "velmorant: usage: velmorant same FILE.tm USER BANK SOUND [FOLDER] (try --help)\n"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.arguments) label += "'" + a + "' ";
    SCOPED_TRACE(label);
    const Outcome o = RunProgram(s, c.arguments);
    EXPECT_EQ(o.exitStatus, c.exitStatus);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_FALSE(HasControlBytes(o.out));
  }
  EXPECT_EQ(Snapshot(s.work), snapshot) << "a file was written";
  EXPECT_TRUE(fs::is_empty(s.home) && fs::is_empty(s.state)) << "a file was created";
}

TEST(ScriptCommands, ListGivesEveryBankAndSoundNameWithoutControlBytes) {
  ScriptScratch s;
  const Outcome o = RunProgram(s, {"list", "A.tm"});
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.err, "");
  std::vector<std::string> lines;
  std::istringstream in(o.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u * 16u * 9u);
  EXPECT_EQ(lines[0], "bank\t1\t01\t\tFl\xc3\xbcgel?X?[2J");
  EXPECT_EQ(lines[1], "sound\t1\t01\t1\tSnd1-1-01-1");
  EXPECT_EQ(lines[2 * 9 + 2], "sound\t1\t03\t2\tGrand Piano");
  EXPECT_EQ(lines[9 * 16], "bank\t2\t01\t\tBank1-2-01");
  EXPECT_EQ(lines.back(),
            "sound\t2\t16\t8\tPiano \xc3\xbc"
            "ber");
  EXPECT_FALSE(HasControlBytes(o.out));
}

// Under a Latin-1 locale the answers are Latin-1 bytes, and so is a name given.
TEST(ScriptCommands, AnswerInTheLocalesCodeset) {
  ScriptScratch s;
  const ScratchLocale locale = MakeScratchLocale(s.base.Dir() / "locales");
  if (!locale.whyNot.empty()) GTEST_SKIP() << locale.whyNot;
  const std::vector<std::string> latin1 = {"LANG=" + locale.name,
                                           "LOCPATH=" + locale.locpath.string()};
  const Outcome o = RunProgram(s,
                               {"find",
                                "\xfc"
                                "ber",
                                "."},
                               "", latin1);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.out,
            "A.tm\t2\t16\t8\tPiano \xfc"
            "ber\n"
            "sub/B.TM\t2\t16\t8\tPiano \xfc"
            "ber\n");
  EXPECT_EQ(o.err, "");
  // The Latin-1 file name is readable here, and the C locale keeps to ASCII.
  const Outcome l = RunProgram(s, {"find", "snd3-1-01-1", "../latin"}, "", latin1);
  EXPECT_EQ(l.exitStatus, 0);
  EXPECT_EQ(l.out, "../latin/L\xfctt.tm\t1\t01\t1\tSnd3-1-01-1\n");
  const Outcome c = RunProgram(s, {"find", "ber", "sub"}, "", {"LANG=C"});
  EXPECT_EQ(c.exitStatus, 0);
  EXPECT_EQ(c.out, "sub/B.TM\t2\t16\t8\tPiano ?ber\n");
}

// A file that the user may not read is named on standard error and the scan goes on; the
// exit status says that something went wrong.
TEST(ScriptCommands, AFileTheUserMayNotReadIsNamedAndTheRestAnswered) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  ScriptScratch s;
  fs::permissions(s.base.Dir(), fs::perms(0755));
  fs::permissions(s.work / "A.tm", fs::perms::none);
  const Outcome o = RunProgram(s, {"find", "grand", "."}, "", {}, true);
  EXPECT_EQ(o.exitStatus, 2);
  EXPECT_EQ(o.out, "sub/B.TM\t1\t03\t2\tGrand Piano\n");
  EXPECT_EQ(o.err,
            "velmorant: cannot read A.tm: Zugriff nicht gestattet (70)\n"
            "velmorant: 1 file or folder could not be read\n");
}

// `history` on the real binary: a journal made by three changes in the program (a bank name
// with an Escape sequence renamed, a swap between two files, a later name over the swapped
// sound), listed newest first with both places of the swap and the names made safe; it only
// reads. Without a journal it answers nothing with 1; a journal that cannot be read ends on 2.
TEST(ScriptCommands, HistoryListsTheJournalsChangesNewestFirstAndOnlyReads) {
  Scratch s;
  TestProgram& t = s.base;
  t.state.journal.directory = (s.state / "velmorant").string();
  t.state.journal.workingDirectory = t.Dir().string();
  Bytes m1 = MakeMemoryFile(1);
  SetBankName(m1, 1, 3, "Old\x1b[2J\x07");
  TestProgram::WriteFile(s.work / "M1.tm", m1);
  t.LoadNames(1, "work/M1.tm");
  t.PutMemo(2, "work/M2.tm", 2);
  const auto keys = [&t](const Position& at, const std::vector<std::string>& typed) {
    t.state.editor.MoveTo(at);
    t.console.Type(typed);
    t.Call([](Program& q) { EditScreen(q); });
  };
  const auto at = [&t](long long seconds) { t.clock = FixedClock(t.clock.Today(), seconds); };
  at(1'800'000'000);  // 2027-01-15 08:00:00 UTC
  keys({1, 1, 3, 1}, {"RET", "1", "TAB", "Pianos", "RET"});
  t.state.editor.MoveTo({2, 2, 16, 8});
  CopySound(t.program);
  at(1'800'000'061);
  keys({1, 1, 5, 4}, {"RET", "5"});
  at(1'800'003'600);
  keys({1, 1, 5, 4}, {"RET", "2", "TAB", "Lead", "RET"});

  const auto work = Snapshot(s.work);
  const auto state = Snapshot(s.state);
  const Outcome o = RunProgram(s, {"history"}, "", {"TZ=UTC"});
  const std::string w1 = (s.work / "M1.tm").string();
  const std::string w2 = (s.work / "M2.tm").string();
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "2027-01-15 09:00:00\tName Sound\tyes\t" + w1 +
                       "\t1\t05\t4\tSnd2-2-16-8\tLead\n"
                       "2027-01-15 08:01:01\tSwap Sound\tno\t" +
                       w1 + "\t1\t05\t4\tSnd1-1-05-4\tSnd2-2-16-8\t" + w2 +
                       "\t2\t16\t8\tSnd2-2-16-8\tSnd1-1-05-4\n"
                       "2027-01-15 08:00:00\tName Bank\tyes\t" +
                       w1 + "\t1\t03\t\tOld?[2J?\tPianos\n");
  EXPECT_TRUE(Snapshot(s.work) == work && Snapshot(s.state) == state) << "a file was written";

  const Outcome extra = RunProgram(s, {"history", "now"});
  EXPECT_EQ(extra.exitStatus, 2);
  EXPECT_EQ(extra.err, "velmorant: usage: velmorant history (try --help)\n");

  // A journal that others may write is not trusted, here as in the program.
  fs::permissions(s.state / "velmorant" / "journal", fs::perms::group_write, fs::perm_options::add);
  const Outcome untrusted = RunProgram(s, {"history"});
  EXPECT_EQ(untrusted.exitStatus, 2);
  EXPECT_EQ(untrusted.out, "");
  EXPECT_EQ(untrusted.err, "velmorant: cannot read the journal " +
                               (s.state / "velmorant" / "journal").string() +
                               ": the journal belongs to another user\n");
}

}  // namespace
}  // namespace velmorant::testing
