#include "platform/files/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/fault_fs.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::FsCall;
using testing::TestProgram;

// The names in a directory, hidden ones included, sorted.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int FailureOf(FileSystem& files, const std::string& name, const std::string& contents) {
  try {
    ReplaceFile(files, name, contents);
  } catch (const Failure& f) {
    return f.Code();
  }
  return 0;
}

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
  EXPECT_EQ(NamesIn("sets"), std::vector<std::string>{"real.SET"}) << "no temporary file is left";
}

// A link whose target does not exist yet: the target is created where the link points, through
// relative, absolute and chained links alike, and every link stays the link it was.
TEST(ReplaceFile, ALinkToAFileNotYetThereCreatesThatFileAndStaysALink) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> links;  // name, text of the link
    std::string name;                                        // the name saved under
    std::string target;                                      // where the contents must land
  };
  TestProgram t;
  const std::string dir = t.Dir().string();
  const Case cases[] = {
      {"relative", {{"NEW.SET", "sets/new.SET"}}, "NEW.SET", "sets/new.SET"},
      {"relative to the link's directory",
       {{"sets/UP.SET", "../other/up.SET"}},
       "sets/UP.SET",
       "other/up.SET"},
      {"absolute", {{"ABS.SET", dir + "/other/abs.SET"}}, "ABS.SET", "other/abs.SET"},
      {"a chain of two",
       {{"ONE.SET", "TWO.SET"}, {"TWO.SET", "sets/two.SET"}},
       "ONE.SET",
       "sets/two.SET"},
  };
  fs::create_directory("sets");
  fs::create_directory("other");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& [name, text] : c.links) fs::create_symlink(text, name);
    ReplaceFile(t.files, c.name, "fresh\r\n");
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(c.target))) << c.target;
    EXPECT_EQ(TestProgram::ReadText(c.target), "fresh\r\n");
    for (const auto& [name, text] : c.links) {
      ASSERT_TRUE(fs::is_symlink(name)) << name << " was replaced by a file";
      EXPECT_EQ(fs::read_symlink(name), text);
    }
  }
  EXPECT_EQ(NamesIn("sets"), (std::vector<std::string>{"UP.SET", "new.SET", "two.SET"}));
  EXPECT_EQ(NamesIn("other"), (std::vector<std::string>{"abs.SET", "up.SET"}));
}

TEST(ReplaceFile, ALinkToADeviceIsWrittenInPlace) {
  TestProgram t;
  fs::create_symlink("/dev/null", "NULL.SET");
  ReplaceFile(t.files, "NULL.SET", "anything");
  EXPECT_TRUE(fs::is_symlink("NULL.SET"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(ReplaceFile, AHardLinkedFileIsReplacedUnderTheNameGivenOnly) {
  TestProgram t;
  TestProgram::WriteText("a.SET", "old");
  fs::create_hard_link("a.SET", "b.SET");
  ReplaceFile(t.files, "b.SET", "new");
  EXPECT_EQ(TestProgram::ReadText("b.SET"), "new");
  EXPECT_EQ(TestProgram::ReadText("a.SET"), "old");
  EXPECT_EQ(fs::hard_link_count("a.SET"), 1u);
  EXPECT_EQ(fs::hard_link_count("b.SET"), 1u);
}

// Whatever stands under the temporary name is never written through: a link planted there
// (to a file elsewhere, or to nothing) is removed as a leftover and the link's target is left
// alone, as is a stale file of a killed save; a directory that cannot be removed is passed
// over for the next name. Afterwards only the setup (and that directory) are left.
TEST(ReplaceFile, TheTemporaryNameIsCreatedNewAndNothingUnderItIsFollowed) {
  struct Case {
    const char* label;
    void (*plant)(const std::string& temporary);
    std::vector<std::string> left;  // the names left in the directory
  };
  const Case cases[] = {
      {"a link to a file elsewhere",
       [](const std::string& tmp) { fs::create_symlink("../elsewhere/victim", tmp); },
       {"X.SET"}},
      {"a link to a file not there",
       [](const std::string& tmp) { fs::create_symlink("../elsewhere/created", tmp); },
       {"X.SET"}},
      {"a stale file of a killed save",
       [](const std::string& tmp) { TestProgram::WriteText(tmp, " 3 \r\nhalf"); },
       {"X.SET"}},
      {"a directory",
       [](const std::string& tmp) { fs::create_directory(tmp); },
       {".X.SET.velmorant-save", "X.SET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestProgram t;
    fs::create_directory("elsewhere");
    TestProgram::WriteText("elsewhere/victim", "victim");
    fs::create_directory("sets");
    TestProgram::WriteText("sets/X.SET", "old");
    const std::string temporary = TemporaryNameBeside("sets/X.SET", 0);
    ASSERT_EQ(temporary, "sets/.X.SET.velmorant-save");
    fs::current_path("sets");
    c.plant(".X.SET.velmorant-save");
    fs::current_path("..");
    ReplaceFile(t.files, "sets/X.SET", "new");
    EXPECT_FALSE(fs::is_symlink("sets/X.SET"));
    EXPECT_EQ(TestProgram::ReadText("sets/X.SET"), "new");
    EXPECT_EQ(NamesIn("elsewhere"), std::vector<std::string>{"victim"});
    EXPECT_EQ(TestProgram::ReadText("elsewhere/victim"), "victim");
    EXPECT_EQ(NamesIn("sets"), c.left);
  }
}

// The steps of a replace are calls of the file-system port, so a test file system fails them
// like any other: the old file stays whole and nothing is left beside it.
TEST(ReplaceFile, AFaultInTheTemporaryFileLeavesTheOldOneAndNothingBeside) {
  const struct {
    FsCall call;
    int nth;
    int error;
    int failure;
  } cases[] = {{FsCall::kOpen, 2, EACCES, code::kPermissionDenied},
               {FsCall::kWrite, 1, ENOSPC, code::kDiskFull},
               {FsCall::kClose, 2, EIO, code::kDeviceIo},
               {FsCall::kRename, 1, EXDEV, code::kDeviceIo}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::FsCallName(c.call));
    TestProgram t;
    TestProgram::WriteText("keep.SET", "old");
    FaultyFileSystem faulty(t.files);
    faulty.FailNth(c.call, c.nth, c.error);
    EXPECT_EQ(FailureOf(faulty, "keep.SET", "new"), c.failure);
    EXPECT_TRUE(faulty.FaultFired());
    EXPECT_EQ(TestProgram::ReadText("keep.SET"), "old");
    EXPECT_EQ(NamesIn("."), std::vector<std::string>{"keep.SET"});
    EXPECT_EQ(faulty.OpenDescriptors(), 0);
  }
}

}  // namespace
}  // namespace velmorant
