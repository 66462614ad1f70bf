/*
 * Checks that ReplaceFile writes through a symbolic link instead of putting a new file in the
 * link's place, both for a regular target and for a device.
 */
#include "store/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::TestProgram;

// The new contents must land in the directory of the target, with the target's mode 0640 kept and
// no extra file left there.
TEST(ReplaceFile, ALinkStaysALinkAndItsTargetGetsTheNewContents) {
  TestProgram t;
  fs::create_directory("sets");
  TestProgram::WriteText("sets/real.SET", "old");
  ::chmod("sets/real.SET", 0640);
  fs::create_symlink("sets/real.SET", "LINKED.SET");
  ReplaceFile(t.files, "LINKED.SET", "new contents");
  ASSERT_TRUE(fs::is_symlink("LINKED.SET"));
  EXPECT_EQ(fs::read_symlink("LINKED.SET"), "sets/real.SET");
  EXPECT_EQ(TestProgram::ReadText("sets/real.SET"), "new contents");
  EXPECT_EQ(fs::status("sets/real.SET").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (const auto& entry : fs::directory_iterator("sets"))
    EXPECT_EQ(entry.path().filename(), "real.SET") << "no temporary file is left";
}

// A device cannot be swapped for a new file by a rename, so both the link and the device node must
// still be there afterwards.
TEST(ReplaceFile, ALinkToADeviceIsWrittenInPlace) {
  TestProgram t;
  fs::create_symlink("/dev/null", "NULL.SET");
  ReplaceFile(t.files, "NULL.SET", "anything");
  EXPECT_TRUE(fs::is_symlink("NULL.SET"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace velmorant
