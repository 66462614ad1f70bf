// Faults of a real system rather than injected ones: a full file system, names that are links
// to /dev/full, a file-size limit, a directory removed while its memo is loaded, and a
// write-protected file for a user without root's rights. Each ends on the error screen with
// the code of the message table, and the files keep every byte the operation did not address.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "shell/screen.h"
#include "store/memory_file.h"
#include "support/proof_program.h"
#include "support/system_tests.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kNone = -1;

// Loads memo 1 from `fileName` into the tables, with the cursor on user 2, bank 1, sound 1 and
// the buffer filled from memo 1, user 1, bank 1, sound 1.
void LoadMemo1(TestProgram& fx, const std::string& fileName) {
  fx.LoadNames(1, fileName);
  ProgramState& st = fx.state;
  st.editor.memo = 1;
  st.editor.user = 2;
  st.editor.bank = 1;
  st.editor.sound = 1;
  CopyBuffer& c = st.copyBuffer;
  c.TakeOrigin({1, 1, 1, 1}, "Buffered sound  ", fileName);
  c.HoldSound(RecordOf(0x33));
}

// The code on the first error screen of a run, or kNone; and whether the main menu followed.
struct Outcome {
  int code = kNone;
  bool menuAfter = false;
  bool ended = false;
  int openDescriptors = 0;
};

// A blank after the keys answers the error screen of a main-menu function (or is typed into
// the menu's field), and Escape then ends the program.
Outcome RunKeys(TestProgram& fx, std::vector<std::string> keys) {
  keys.push_back(" ");
  keys.push_back("ESC");
  fx.console.Type(keys);
  fx.console.keepSnapshots = true;
  Outcome out;
  out.ended = fx.RunMenu();
  const testing::ErrorScreenSeen seen = testing::FirstErrorScreen(fx.console.snapshots);
  out.code = seen.code;
  out.menuAfter = seen.menuAfter;
  out.openDescriptors = fx.faults.OpenDescriptors();
  return out;
}

// The same in a child process that first narrows what it may do; the parent gets the outcome.
Outcome RunKeysInChild(TestProgram& fx, const std::vector<std::string>& keys,
                       const std::function<bool()>& narrow) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // as the program does: a write past the limit fails instead
    Outcome out{-2};
    if (narrow()) out = RunKeys(fx, keys);
    (void)!::write(pipeFds[1], &out, sizeof out);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  Outcome out{-3};
  (void)!::read(pipeFds[0], &out, sizeof out);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) out.code = -4;  // killed (SIGXFSZ not ignored, or a crash)
  return out;
}

void ExpectErrorScreen(const Outcome& out, int code) {
  EXPECT_EQ(out.code, code) << "-2: the child could not narrow its rights, -4: it was killed";
  EXPECT_TRUE(out.menuAfter) << "the main menu must follow the error screen";
  EXPECT_TRUE(out.ended) << "the program must end from the main menu";
  EXPECT_EQ(out.openDescriptors, 0);
}

std::string OldSetup() {
  return " 0 \r\n" + std::string() + [] {
    std::string s;
    for (int i = 0; i < 36; ++i) s += " 0 \r\n";
    return s;
  }();
}

// --- A full file system -------------------------------------------------------------------

constexpr std::size_t kPage = 4096;

class SystemTestFullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    VELMORANT_REQUIRE_SYSTEM_TESTS("mounts a small tmpfs");
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    disk_ = fx_.Dir() / "disk";
    fs::create_directory(disk_);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,nr_inodes=64") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
    Bytes shortFile = MakeMemoryFile(1);
    shortFile.resize(131072);  // ends before user 2
    TestProgram::WriteFile(disk_ / "S.tm", shortFile);
    Bytes onePage = MakeMemoryFile(2);
    onePage.resize(kPage);  // ends inside the record of user 1, bank 1, sound 6
    TestProgram::WriteFile(disk_ / "T.tm", onePage);
    TestProgram::WriteText(disk_ / "s.SET", OldSetup());
    // Fill what is left.
    int fd = ::open((disk_ / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<char> block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    LoadMemo1(fx_, "disk/S.tm");
    before_ = SnapshotFiles(disk_);
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
  }
  TestProgram fx_;
  fs::path disk_;
  bool mounted_ = false;
  FileSet before_;
};

TEST_F(SystemTestFullDisk, WritesThatNeedSpaceEndWithDiskFullAndKeepTheOldBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"insert into user 2 of a short memory file", {"2", "RET", "RET", "4", "ESC"}},
      {"naming a sound of user 2", {"2", "RET", "RET", "2", "X", "RET", "ESC"}},
      {"saving a single sound", {"2", "RET", "RET", "8", "disk/o", "RET", "ESC"}},
      {"saving a setup over an old one", {"4", "RET", "disk/s", "RET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectErrorScreen(RunKeys(fx_, c.keys), code::kDiskFull);
    FileSet now = SnapshotFiles(disk_);
    Bytes& memo = now["S.tm"];
    EXPECT_TRUE(std::equal(before_["S.tm"].begin(), before_["S.tm"].end(), memo.begin()))
        << "the bytes the memory file had are unchanged";
    EXPECT_EQ(now["s.SET"], before_["s.SET"]) << "the old setup is whole";
    // The single sound's new file, which the full disk left empty, is removed again.
    for (const auto& [name, bytes] : now)
      EXPECT_TRUE(before_.count(name)) << "left behind: " << name;
    fx_.console.snapshots.clear();
  }
}

// A record that crosses the end of a file on a full disk: the part inside the file is written,
// the rest finds no space. The change is rolled back before the error screen, so the file holds
// all its old bytes again and none of the new ones.
TEST_F(SystemTestFullDisk, ARecordAcrossTheEndOfAFullDiskIsPutBackWhole) {
  static_assert(kRecordsOffset + 5 * kRecordLength < kPage &&
                kRecordsOffset + 6 * kRecordLength > kPage);
  TestProgram::WriteFile(fx_.Dir() / "p.snd", Bytes(kRecordLength, 0x44));
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"Insert Sound", {"2", "RET", "RET", "4", "ESC"}},
      {"Load Sound", {"2", "RET", "RET", "7", "p.snd", "RET", "ESC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadMemo1(fx_, "disk/T.tm");
    fx_.state.editor.MoveTo({1, 1, 1, 6});
    ExpectErrorScreen(RunKeys(fx_, c.keys), code::kDiskFull);
    const Bytes now = SnapshotFiles(disk_)["T.tm"];
    EXPECT_EQ(now.size(), before_["T.tm"].size());
    EXPECT_TRUE(now == before_["T.tm"]) << "the record holds its old bytes";
    fx_.console.snapshots.clear();
  }
}

// --- Links to /dev/full -------------------------------------------------------------------

class DevFull : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no writable /dev/full";
    fs::create_symlink("/dev/full", fx_.Dir() / "full.SND");
    fs::create_symlink("/dev/full", fx_.Dir() / "full.SET");
    fs::create_symlink("/dev/full", fx_.Dir() / "F.tm");
    TestProgram::WriteFile(fx_.Dir() / "A.tm", MakeMemoryFile(1));
  }
  TestProgram fx_;
};

TEST_F(DevFull, WritingThroughALinkToAFullDeviceEndsWithDiskFull) {
  struct Case {
    const char* what;
    const char* memo;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"saving a single sound to full.SND", "A.tm", {"2", "RET", "RET", "8", "full", "RET", "ESC"}},
      {"inserting into a memory file that is the device", "F.tm", {"2", "RET", "RET", "4", "ESC"}},
      {"naming a bank in it", "F.tm", {"2", "RET", "RET", "1", "X", "RET", "ESC"}},
  };
  Bytes a = TestProgram::ReadFile(fx_.Dir() / "A.tm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadMemo1(fx_, c.memo);
    ExpectErrorScreen(RunKeys(fx_, c.keys), code::kDiskFull);
    EXPECT_EQ(TestProgram::ReadFile(fx_.Dir() / "A.tm"), a);
    for (const char* link : {"full.SND", "full.SET", "F.tm"})
      EXPECT_TRUE(fs::is_symlink(fx_.Dir() / link)) << link << " is still the link";
    fx_.console.snapshots.clear();
  }
}

// A setup saved under a name that is a link goes where the link points, as any other write
// does: the link is neither replaced by a file nor followed by a rename over the device.
TEST_F(DevFull, SavingASetupUnderALinkToAFullDeviceEndsWithDiskFullAndKeepsTheLink) {
  LoadMemo1(fx_, "A.tm");
  ExpectErrorScreen(RunKeys(fx_, {"4", "RET", "full", "RET"}), code::kDiskFull);
  ASSERT_TRUE(fs::is_symlink(fx_.Dir() / "full.SET")) << "the link was replaced by a file";
  EXPECT_EQ(fs::read_symlink(fx_.Dir() / "full.SET"), "/dev/full");
}

// --- A file-size limit --------------------------------------------------------------------

TEST(FileSizeLimit, AWritePastTheLimitEndsWithDiskFullNotWithTheSignal) {
  struct Case {
    const char* what;
    rlim_t limit;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"insert past the limit", 131072, {"2", "RET", "RET", "4", "ESC"}},
      {"a setup longer than the limit", 10, {"4", "RET", "lim", "RET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram fx;
    Bytes shortFile = MakeMemoryFile(1);
    shortFile.resize(131072);
    TestProgram::WriteFile(fx.Dir() / "S.tm", shortFile);
    TestProgram::WriteText(fx.Dir() / "lim.SET", OldSetup());
    LoadMemo1(fx, "S.tm");
    Outcome out = RunKeysInChild(fx, c.keys, [&] {
      rlimit limit{c.limit, c.limit};
      return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    });
    ExpectErrorScreen(out, code::kDiskFull);
    EXPECT_EQ(TestProgram::ReadFile(fx.Dir() / "S.tm"), shortFile);
    EXPECT_EQ(TestProgram::ReadText(fx.Dir() / "lim.SET"), OldSetup());
    for (const auto& entry : fs::directory_iterator(fx.Dir()))
      EXPECT_EQ(entry.path().filename().string().find("velmorant-save"), std::string::npos)
          << "left beside: " << entry.path();
  }
}

// --- A directory removed while its memo is loaded ------------------------------------------

TEST(RemovedDirectory, EveryFunctionOnTheMemoEndsWithPathNotFoundAndCreatesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"insert", {"2", "RET", "RET", "4", "ESC"}},
      {"copy", {"2", "RET", "RET", "3", "ESC"}},
      {"naming a bank", {"2", "RET", "RET", "1", "X", "RET", "ESC"}},
      {"loading a single sound", {"2", "RET", "RET", "7", "pad.snd", "RET", "ESC"}},
      {"saving a single sound", {"2", "RET", "RET", "8", "sub/o", "RET", "ESC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram fx;
    fs::create_directory(fx.Dir() / "sub");
    TestProgram::WriteFile(fx.Dir() / "sub" / "A.tm", MakeMemoryFile(1));
    TestProgram::WriteFile(fx.Dir() / "pad.snd", Bytes(kRecordLength, 0x44));
    LoadMemo1(fx, "sub/A.tm");
    fs::remove_all(fx.Dir() / "sub");
    ExpectErrorScreen(RunKeys(fx, c.keys), code::kPathNotFound);
    EXPECT_FALSE(fs::exists(fx.Dir() / "sub")) << "nothing was created";
  }
}

// --- A write-protected file, for a user without root's rights ------------------------------

TEST(WriteProtected, AReadOnlyMemoryFileOrDirectoryRefusesWithAccessNotPermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"insert into a read-only memory file", {"2", "RET", "RET", "4", "ESC"}},
      {"naming a sound in it", {"2", "RET", "RET", "2", "X", "RET", "ESC"}},
      {"saving a setup into a read-only directory", {"4", "RET", "ro/x", "RET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram fx;
    fs::permissions(fx.Dir(), fs::perms(0755));
    Bytes a = MakeMemoryFile(1);
    TestProgram::WriteFile(fx.Dir() / "A.tm", a);
    fs::permissions(fx.Dir() / "A.tm", fs::perms(0444));
    fs::create_directory(fx.Dir() / "ro");
    fs::permissions(fx.Dir() / "ro", fs::perms(0555));
    LoadMemo1(fx, "A.tm");
    Outcome out = RunKeysInChild(fx, c.keys, [] {
      return ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() == 65534;
    });
    ExpectErrorScreen(out, code::kPermissionDenied);
    EXPECT_EQ(TestProgram::ReadFile(fx.Dir() / "A.tm"), a);
    EXPECT_TRUE(fs::is_empty(fx.Dir() / "ro"));
  }
}

}  // namespace
}  // namespace velmorant::testing

namespace velmorant::testing {
namespace {

// Save Setup over a setup file this user may not write: the rename into a writable directory
// would be allowed, but the file's own protection decides. A file the user may write is still
// replaced whole, keeping its permissions.
TEST(WriteProtected, ASetupFileTheUserMayNotWriteIsRefusedAndLeftUntouched) {
  if (::geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  struct Case {
    const char* what;
    fs::perms mode;
    const char* entry;  // typed at the prompt; "link" is a symbolic link to guard.SET
    int code;
  };
  const Case cases[] = {
      {"mode 0444", fs::perms(0444), "guard", code::kPermissionDenied},
      {"mode 0444 through a link", fs::perms(0444), "link", code::kPermissionDenied},
      {"root's own file, mode 0644", fs::perms(0644), "guard", code::kPermissionDenied},
      {"a file everyone may write", fs::perms(0666), "guard", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram fx;
    const fs::path dir = fx.Dir();
    fs::permissions(dir, fs::perms(0777));  // the directory is writable for the user
    TestProgram::WriteText(dir / "guard.SET", OldSetup());
    fs::permissions(dir / "guard.SET", c.mode);
    fs::create_symlink("guard.SET", dir / "link.SET");
    LoadMemo1(fx, "A.tm");
    Outcome out = RunKeysInChild(fx, {"4", "RET", c.entry, "RET"}, [] {
      return ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() == 65534;
    });
    std::string names;
    for (const auto& e : fs::directory_iterator(dir)) names += e.path().filename().string() + " ";
    EXPECT_EQ(names.find("velmorant-save"), std::string::npos) << "left beside: " << names;
    EXPECT_TRUE(fs::is_symlink(dir / "link.SET"));
    EXPECT_EQ(fs::status(dir / "guard.SET").permissions(), c.mode);
    if (c.code == kNone) {
      EXPECT_EQ(out.code, kNone);
      EXPECT_TRUE(out.ended);
      EXPECT_NE(TestProgram::ReadText(dir / "guard.SET"), OldSetup()) << "replaced";
      EXPECT_NE(TestProgram::ReadText(dir / "guard.SET").find("A.tm"), std::string::npos);
      continue;
    }
    ExpectErrorScreen(out, c.code);
    EXPECT_EQ(TestProgram::ReadText(dir / "guard.SET"), OldSetup()) << "the file is untouched";
  }
}

}  // namespace
}  // namespace velmorant::testing
