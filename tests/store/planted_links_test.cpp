// A memory file loaded through another user's symbolic link is read like any other, and every
// function that writes it refuses with 70 and leaves the file the link points to as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FirstErrorScreen;
using testing::MakeMemoryFile;
using testing::SoundNameFor;
using testing::TestProgram;

constexpr unsigned kOtherUser = 65534;

TEST(PlantedLinks, EveryWriteToAMemoryFileThroughAnotherUsersLinkIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // from the main menu, the memo loaded, ending in the editor
  };
  // Copy first (a read: it works), then the function on the sound below.
  const Case cases[] = {
      {"Name Bank", {"RET", "1", "X", "RET"}},
      {"Name Sound", {"RET", "2", "X", "RET"}},
      {"Insert Sound", {"RET", "3", "DN", "RET", "4"}},
      {"Swap Sound", {"RET", "3", "DN", "RET", "5"}},
      {"Clear Sound", {"RET", "6"}},
      {"Load Sound", {"RET", "7", "pad", "RET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram t;
    const Bytes victim = MakeMemoryFile(3);
    TestProgram::WriteFile(t.Dir() / "victim.tm", victim);
    TestProgram::WriteFile(t.Dir() / "pad.SND", Bytes(713, 0x55));
    fs::create_symlink(t.Dir() / "victim.tm", t.Dir() / "their.tm");
    ASSERT_EQ(::lchown((t.Dir() / "their.tm").c_str(), kOtherUser, kOtherUser), 0);

    std::vector<std::string> keys = {"1", "RET", "1", "RET", "their", "RET", "2", "RET"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.insert(keys.end(), {" ", "ESC"});
    t.console.Type(keys);
    t.console.keepSnapshots = true;
    t.Run();

    EXPECT_EQ(t.state.memoTable.memos[1].soundNames[256], SoundNameFor(3, 2, 16, 8)) << "read";
    const testing::ErrorScreenSeen seen = FirstErrorScreen(t.console.snapshots);
    EXPECT_EQ(seen.code, code::kPermissionDenied);
    EXPECT_TRUE(seen.menuAfter);
    EXPECT_EQ(TestProgram::ReadFile(t.Dir() / "victim.tm"), victim);
    EXPECT_TRUE(fs::is_symlink(t.Dir() / "their.tm"));
  }
}

}  // namespace
}  // namespace velmorant
