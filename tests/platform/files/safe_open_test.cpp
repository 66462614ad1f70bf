// Opening files for writing when others may plant links: another user's symbolic link is never
// followed, the user's own is, and a link swapped in while the program opens the name never
// gets a byte written through it. Opening for reading creates nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "platform/files/file.h"
#include "platform/files/replace_file.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TestProgram;

constexpr unsigned kOtherUser = 65534;

// A symbolic link at `link` to `target`, owned by `owner`.
void MakeLink(const fs::path& target, const fs::path& link, unsigned owner) {
  fs::create_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

int FailureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& f) {
    return f.Code();
  }
  return 0;
}

const std::string kVictimText = "the victim's own bytes";

struct WriteWay {
  const char* name;
  std::function<void(FileSystem&, const std::string&)> write;
  bool needsTarget;  // fails with 53 on a name that stands for no file
};

const std::vector<WriteWay>& WriteWays() {
  static const std::vector<WriteWay> ways = {
      {"OpenForChange",
       [](FileSystem& fs, const std::string& name) {
         File f = File::OpenForChange(fs, name);
         f.WriteAt(1, std::vector<std::uint8_t>{'X', 'Y'});
         f.Close();
       },
       false},
      {"OpenExisting for writing",
       [](FileSystem& fs, const std::string& name) {
         File f = File::OpenExisting(fs, name, true);
         f.WriteAt(1, std::vector<std::uint8_t>{'X', 'Y'});
         f.Close();
       },
       true},
      {"ReplaceFile", [](FileSystem& fs, const std::string& name) { ReplaceFile(fs, name, "XY"); },
       false},
  };
  return ways;
}

// Root writing through links in a folder that others may write: another user's link is refused
// with 70 (the file it points to, or the missing file it names, stays as it is), the user's own
// link is followed to its end, existing or not.
TEST(WriteThroughLinks, AnotherUsersLinkIsRefusedAndTheUsersOwnIsFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
  for (const WriteWay& way : WriteWays()) {
    for (const bool own : {false, true}) {
      for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(std::string(way.name) + (own ? ", own link" : ", another user's link") +
                     (targetExists ? ", to a file" : ", dangling"));
        TestProgram t;
        fs::create_directory(t.Dir() / "system");
        const fs::path target = t.Dir() / "system" / "victim";
        if (targetExists) TestProgram::WriteText(target, kVictimText);
        MakeLink(target, t.Dir() / "planted", own ? 0 : kOtherUser);

        const int code = FailureOf([&] { way.write(t.files, "planted"); });
        EXPECT_TRUE(fs::is_symlink(t.Dir() / "planted"));
        if (!own) {
          EXPECT_EQ(code, code::kPermissionDenied);
          EXPECT_EQ(fs::exists(target), targetExists) << "nothing is created";
          if (targetExists) {
            EXPECT_EQ(TestProgram::ReadText(target), kVictimText);
          }
        } else if (!targetExists && way.needsTarget) {
          EXPECT_EQ(code, code::kFileNotFound);
          EXPECT_FALSE(fs::exists(target));
        } else {
          EXPECT_EQ(code, 0);
          EXPECT_EQ(TestProgram::ReadText(target).substr(0, 2), "XY");
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(t.Dir() / "system"))
          names.push_back(e.path().filename());
        EXPECT_LE(names.size(), 1u) << "nothing left beside the target";
      }
    }
  }
}

// A second link in the chain decides as well: the user's link to another user's link is
// refused.
TEST(WriteThroughLinks, EveryLinkOfTheChainMustBeTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
  TestProgram t;
  TestProgram::WriteText(t.Dir() / "victim", kVictimText);
  MakeLink(t.Dir() / "victim", t.Dir() / "theirs", kOtherUser);
  MakeLink("theirs", t.Dir() / "mine", 0);
  for (const WriteWay& way : WriteWays()) {
    EXPECT_EQ(FailureOf([&] { way.write(t.files, "mine"); }), code::kPermissionDenied) << way.name;
  }
  EXPECT_EQ(TestProgram::ReadText(t.Dir() / "victim"), kVictimText);
}

// Another user swaps the name between a file of their own and a link to the victim as fast as
// they can, while root writes the name again and again. Each write either goes into the
// other user's file or is refused; the victim never changes.
TEST(WriteThroughLinks, ALinkSwappedInWhileTheNameIsOpenedNeverReachesTheVictim) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
  TestProgram t;
  const fs::path dir = t.Dir();
  TestProgram::WriteText(dir / "victim", kVictimText);

  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    std::error_code ignored;
    while (!stop) {
      fs::remove(dir / "link.new", ignored);
      fs::create_symlink(dir / "victim", dir / "link.new", ignored);
      if (::lchown((dir / "link.new").c_str(), kOtherUser, kOtherUser) != 0) continue;
      fs::rename(dir / "link.new", dir / "spot", ignored);
      TestProgram::WriteText(dir / "file.new", "theirs");
      fs::rename(dir / "file.new", dir / "spot", ignored);
      swaps += 2;
    }
  });

  // At least 2,000 writes, and on until the name has been swapped 2,000 times (10 s at most).
  constexpr int kRounds = 2000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int rounds = 0, written = 0, refused = 0, other = 0;
  for (int round = 0;
       round < kRounds || (swaps < kRounds && std::chrono::steady_clock::now() < deadline);
       ++round, ++rounds) {
    const WriteWay& way = WriteWays()[static_cast<std::size_t>(round) % WriteWays().size()];
    const int code = FailureOf([&] { way.write(t.files, "spot"); });
    if (code == 0)
      ++written;
    else if (code == code::kPermissionDenied)
      ++refused;
    else
      ++other;  // the name gone for a moment (53), as a swap by rename never leaves it
  }
  stop = true;
  swapper.join();
  std::printf(
      "[race] %d writes: %d written into the other user's file, %d refused, %d other; "
      "%ld swaps\n",
      rounds, written, refused, other, swaps.load());
  EXPECT_EQ(TestProgram::ReadText(dir / "victim"), kVictimText);
  EXPECT_GE(swaps.load(), kRounds) << "the swapper kept swapping while the writes ran";
  EXPECT_GT(refused, 0) << "the link stood under the name for some of the writes";
}

// Reading creates nothing: a missing name (or a link to nothing) reads as an empty file, a
// missing folder on the path is 76.
TEST(OpenToRead, AMissingFileReadsAsEmptyAndNothingIsCreated) {
  TestProgram t;
  fs::create_symlink(t.Dir() / "nowhere", t.Dir() / "dangling");
  for (const char* name : {"absent.tm", "dangling"}) {
    File file = File::OpenToRead(t.files, name);
    EXPECT_FALSE(file.Exists()) << name;
    std::vector<std::uint8_t> bytes(713, 0xAA);
    file.ReadAt(1, bytes);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(713, 0)) << name;
    EXPECT_EQ(file.ReadSome(1, bytes), 0u);
    EXPECT_EQ(FailureOf([&] { file.WriteAt(1, bytes); }) != 0, true) << "never written";
    file.Close();
  }
  EXPECT_EQ(FailureOf([&] { (void)File::OpenToRead(t.files, "nofolder/x.tm"); }),
            code::kPathNotFound);
  EXPECT_FALSE(fs::exists(t.Dir() / "absent.tm"));
  EXPECT_FALSE(fs::exists(t.Dir() / "nowhere"));
  EXPECT_FALSE(fs::exists(t.Dir() / "nofolder"));

  TestProgram::WriteText(t.Dir() / "there", "abc");
  File there = File::OpenToRead(t.files, "there");
  EXPECT_TRUE(there.Exists());
  std::vector<std::uint8_t> bytes(4, 0xAA);
  there.ReadAt(1, bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b', 'c', 0}));
}

// A failed write removes only a file that its own open created, and only while the name still
// stands for that file.
TEST(RemoveCreated, OnlyTheFileThisOpenCreated) {
  TestProgram t;
  File fresh = File::OpenForChange(t.files, "fresh.SND");
  EXPECT_TRUE(fresh.Created());
  fresh.RemoveCreated();
  EXPECT_FALSE(fs::exists(t.Dir() / "fresh.SND"));

  TestProgram::WriteText(t.Dir() / "old.SND", "old");
  File old = File::OpenForChange(t.files, "old.SND");
  EXPECT_FALSE(old.Created());
  old.RemoveCreated();
  EXPECT_EQ(TestProgram::ReadText(t.Dir() / "old.SND"), "old");

  File replaced = File::OpenForChange(t.files, "swapped.SND");
  fs::remove(t.Dir() / "swapped.SND");
  TestProgram::WriteText(t.Dir() / "swapped.SND", "someone else's");
  replaced.RemoveCreated();
  EXPECT_EQ(TestProgram::ReadText(t.Dir() / "swapped.SND"), "someone else's");
}

}  // namespace
}  // namespace velmorant
