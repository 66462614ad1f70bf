// The journal's trust rules on the real program in tmux:
//   - a journal that is a symbolic link is not used, and the file it points to keeps its bytes;
//   - started by root with another user's state folder, the program refuses that user's journal,
//     so a forged interrupted entry in it never writes the file it names;
//   - a second instance of one user (uid 65534, through setpriv) runs without undo while the
//     first holds the journal, and the first one's change stays undoable.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/journal/journal_format.h"
#include "store/memory_file.h"
#include "support/test_program.h"
#include "support/tmux.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kNobody = 65534;

bool SetprivWorks() {
  static const bool works =
      std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") == 0;
  return works;
}

// A folder any user may enter, removed afterwards; its files belong to `owner`.
struct OpenFolder {
  fs::path path;
  explicit OpenFolder(const char* name) {
    std::string pattern = (fs::temp_directory_path() / name).string() + "-XXXXXX";
    path = ::mkdtemp(pattern.data());
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  ~OpenFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  static void Own(const fs::path& p, unsigned user) {
    ASSERT_EQ(::chown(p.c_str(), user, user), 0) << p;
  }
};

std::string Notice(TmuxSession& tmux) {
  return Trimmed(tmux.Row(23));
}

TEST(JournalTrust, AJournalThatIsALinkIsNotUsed) {
  VELMORANT_REQUIRE_TMUX();
  TmuxSession tmux;
  const fs::path folder = tmux.StateHome() / "velmorant";
  fs::create_directories(folder);
  const fs::path text = tmux.WorkingDirectory() / "notes.txt";
  TestProgram::WriteText(text, "the user's notes\n");
  fs::create_symlink(text, folder / "journal");
  StartAtMenu(tmux);
  EXPECT_EQ(Notice(tmux), "Undo not available: the journal is a link") << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
  EXPECT_EQ(TestProgram::ReadText(text), "the user's notes\n");
  EXPECT_TRUE(fs::is_symlink(folder / "journal"));
}

TEST(JournalTrust, RootRefusesAnotherUsersJournalAndItsForgedEntry) {
  VELMORANT_REQUIRE_TMUX();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a state folder to another user";
  OpenFolder state("velmorant-state");
  const fs::path folder = state.path / "velmorant";
  fs::create_directories(folder);
  OpenFolder::Own(state.path, kNobody);
  OpenFolder::Own(folder, kNobody);
  // A file of root's that the other user can name by its path, device and inode.
  OpenFolder victims("velmorant-victim");
  const fs::path victim = victims.path / "passwd";
  const long long at = RecordPosition(1, 1, 1);
  // The victim's range holds the entry's new bytes but for its last, which holds an old one:
  // a recovery that trusted the entry would write the 713 bytes of its choosing.
  Bytes original(kRecordLength * 2, 'r');
  original[static_cast<std::size_t>(at - 1 + kRecordLength - 1)] = 'E';
  TestProgram::WriteFile(victim, original);
  struct stat st {};
  ASSERT_EQ(::stat(victim.c_str(), &st), 0);
  JournalEntry forged;
  forged.id = 7;
  forged.function = JournalFunction::kInsertSound;
  forged.files = {
      {"passwd", victim.string(),
       FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}}};
  forged.ranges = {{0, at, Bytes(kRecordLength, 'E'), Bytes(kRecordLength, 'r')}};
  TestProgram::WriteFile(folder / "journal", EncodeEntry(forged));
  OpenFolder::Own(folder / "journal", kNobody);

  TmuxOptions options;
  options.environment = {"XDG_STATE_HOME=" + state.path.string()};
  TmuxSession tmux(options);
  StartAtMenu(tmux);
  EXPECT_EQ(Notice(tmux), "Undo not available: the journal belongs to another user") << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForProgramEnd()) << tmux.Dump();
  EXPECT_EQ(TestProgram::ReadFile(victim), original) << "the forged entry wrote nothing";
}

TEST(JournalTrust, ASecondInstanceRunsWithoutUndo) {
  VELMORANT_REQUIRE_TMUX();
  if (::geteuid() != 0 || !SetprivWorks()) GTEST_SKIP() << "needs root and setpriv";
  OpenFolder work("velmorant-two");
  const fs::path state = work.path / "state";
  fs::create_directories(state / "velmorant");
  TestProgram::WriteFile(work.path / "clear.snd", Bytes(kRecordLength, 0));
  TestProgram::WriteFile(work.path / "A.tm", MakeMemoryFile(1));
  std::string setup = " 1 \r\nA.tm\r\n";
  for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
  TestProgram::WriteText(work.path / "S.SET", setup);
  for (const fs::path& p : {work.path, state, state / "velmorant", work.path / "clear.snd",
                            work.path / "A.tm", work.path / "S.SET"})
    OpenFolder::Own(p, kNobody);
  fs::permissions(state / "velmorant", fs::perms::owner_all);

  TmuxOptions options;
  options.workingDirectory = work.path;
  options.environment = {"XDG_STATE_HOME=" + state.string(), "HOME=" + work.path.string()};
  const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                             VelmorantBinary()};
  TmuxSession first(options);
  first.StartProgram("setpriv", asNobody);
  ASSERT_TRUE(first.WaitForRowText(14, "Ihre Wahl:")) << first.Dump();
  EXPECT_EQ(Notice(first), "");
  // The first one clears sound 1 of bank 1 of A.tm: a journalled change.
  Answer(first, "3", "File (E=End):?");
  Answer(first, "S", "Ihre Wahl:");
  Answer(first, "2", "(A.tm)");
  first.SendKeys({"Enter"});
  first.Type("6");
  ASSERT_TRUE(first.WaitForQuiet()) << first.Dump();
  ASSERT_NE(TestProgram::ReadFile(work.path / "A.tm"), MakeMemoryFile(1)) << first.Dump();

  TmuxSession second(options);
  second.StartProgram("setpriv", asNobody);
  ASSERT_TRUE(second.WaitForRowText(14, "Ihre Wahl:")) << second.Dump();
  ASSERT_TRUE(second.WaitForQuiet()) << second.Dump();
  EXPECT_EQ(Notice(second), "Undo not available: another velmorant uses the journal")
      << second.Dump();
  second.SendKeys({"Escape"});
  ASSERT_TRUE(second.WaitForProgramEnd()) << second.Dump();

  first.SendKeys({"C-z"});
  EXPECT_TRUE(first.WaitForRowText(23, "Undone: Clear Sound, A.tm 1 01 1")) << first.Dump();
  first.SendKeys({"Escape"});
  first.SendKeys({"Escape"});
  ASSERT_TRUE(first.WaitForProgramEnd()) << first.Dump();
  EXPECT_EQ(TestProgram::ReadFile(work.path / "A.tm"), MakeMemoryFile(1));
}

}  // namespace
}  // namespace velmorant::testing
