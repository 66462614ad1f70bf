// The collection scan on real folders: which files it finds and in what order (nested folders,
// letters of the extension in any case, a link loop, links to folders and files, a hard link,
// another file system, the drives), what it reads and how often, files it cannot read, files of
// wrong sizes, stopping, and the three searches built on it.
#include "store/collection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "store/memory_file.h"
#include "support/fault_fs.h"
#include "support/test_program.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;

// A scratch folder (the current directory) with a real file layer under a counting one.
struct Collection {
  TestProgram base;
  PosixFileSystem real{"UTF-8"};
  FaultyFileSystem files{real};
  Drives noDrives{files, std::vector<std::string>{}};

  void Put(const fs::path& name, const Bytes& bytes) {
    fs::create_directories(base.Dir() / name.parent_path());
    TestProgram::WriteFile(base.Dir() / name, bytes);
  }
  ScanResult Scan(const CollectionScope& scope = {}, const Drives* drives = nullptr,
                  const ScanCallback& progress = {}) {
    return ScanCollection(
        files, drives ? *drives : noDrives, scope, [](const VisitedFile&) {}, progress);
  }
};

std::vector<std::string> Names(const ScanResult& scan) {
  std::vector<std::string> names;
  for (const CollectionFile& f : scan.files) names.push_back(f.name);
  return names;
}

void SetSoundName(Bytes& bytes, int user, int bank, int sound, const std::string& name) {
  const std::string padded = (name + std::string(16, ' ')).substr(0, 16);
  std::copy(padded.begin(), padded.end(), bytes.begin() + (RecordPosition(user, bank, sound) - 1));
}

void SetSoundData(Bytes& bytes, int user, int bank, int sound, std::uint8_t byte) {
  const auto start = bytes.begin() + (RecordPosition(user, bank, sound) - 1) + kSoundDataOffset;
  std::fill(start, start + kSoundDataLength, byte);
}

TEST(CollectionScan, FindsEveryMemoryFileBelowTheFolderOnceInNameOrderWithoutFollowingFolderLinks) {
  Collection c;
  const Bytes memo = MakeMemoryFile(1);
  c.Put("b.tm", memo);
  c.Put("A.TM", memo);
  c.Put("notes.txt", memo);
  c.Put("x.tmp", memo);
  c.Put("sub/C.Tm", memo);
  c.Put("sub/deeper/d.tm", memo);
  c.Put("zz/e.tm", memo);
  fs::create_directory(c.base.Dir() / "folder.tm");  // a folder is never a memory file
  // A link loop and a link to a folder elsewhere: neither is entered.
  fs::create_directory_symlink("..", c.base.Dir() / "sub" / "loop");
  fs::create_directory_symlink(c.base.Dir() / "zz", c.base.Dir() / "sub" / "zz-link");
  // A link to a file of the tree, a hard link and a link that leads nowhere.
  fs::create_symlink("../b.tm", c.base.Dir() / "sub" / "link-to-b.tm");
  fs::create_hard_link(c.base.Dir() / "zz" / "e.tm", c.base.Dir() / "zz" / "hard.tm");
  fs::create_symlink("gone.tm", c.base.Dir() / "dangling.tm");
  // A named pipe with a memory file's name: never opened, and named as not read.
  ASSERT_EQ(::mkfifo((c.base.Dir() / "sub" / "pipe.tm").c_str(), 0600), 0);

  const ScanResult scan = c.Scan();
  // Each folder's files in name order, then its subfolders depth first; the link to b.tm and
  // the hard link name files already found.
  EXPECT_EQ(Names(scan),
            (std::vector<std::string>{"A.TM", "b.tm", "sub/C.Tm", "sub/deeper/d.tm", "zz/e.tm"}));
  EXPECT_EQ(scan.filesRead, 5);
  EXPECT_FALSE(scan.stopped);
  ASSERT_EQ(scan.unreadable.size(), 2u);
  EXPECT_EQ(scan.unreadable[0].name, "dangling.tm");
  EXPECT_EQ(scan.unreadable[0].failureCode, code::kFileNotFound);
  EXPECT_EQ(scan.unreadable[1].name, "sub/pipe.tm");
  EXPECT_EQ(scan.unreadable[1].failureCode, code::kDeviceIo);
  // Each file opened once and read in one call per quarter; nothing written or left open.
  EXPECT_EQ(c.files.Calls(FsCall::kOpen), 5);
  EXPECT_EQ(c.files.Calls(FsCall::kRead), 5 * kQuarters);
  EXPECT_EQ(c.files.Calls(FsCall::kWrite), 0);
  EXPECT_EQ(c.files.OpenDescriptors(), 0);

  // A folder named on its own: the names begin with it.
  EXPECT_EQ(Names(c.Scan({"sub", false})),
            (std::vector<std::string>{"sub/C.Tm", "sub/link-to-b.tm", "sub/deeper/d.tm"}));
}

// A file layer on which the folder "other" lies on another device, as a mounted file system.
class OtherDeviceFileSystem : public FaultyFileSystem {
 public:
  using FaultyFileSystem::FaultyFileSystem;
  int LinkStatus(const std::string& path, FileStatus& status) override {
    const int r = FaultyFileSystem::LinkStatus(path, status);
    if (r == 0 && path.ends_with("/other")) ++status.identity.device;
    return r;
  }
};

TEST(CollectionScan, StaysOnTheFileSystemOfTheFolderAndThenVisitsTheDrives) {
  TestProgram base;
  PosixFileSystem real{"UTF-8"};
  OtherDeviceFileSystem files{real};
  const Bytes memo = MakeMemoryFile(2);
  for (const char* name : {"here.tm", "other/away.tm", "media/STICK1/s1.tm",
                           "media/STICK1/sub/s2.tm", "media/STICK2/s3.tm"}) {
    fs::create_directories((base.Dir() / name).parent_path());
    TestProgram::WriteFile(base.Dir() / name, memo);
  }
  const Drives drives(files, {(base.Dir() / "media").string()});
  const auto scan = [&](const CollectionScope& scope) {
    return ScanCollection(files, drives, scope, [](const VisitedFile&) {});
  };
  // media/ is on the same device and is found as part of the folder too; the drives then name
  // only what was not found yet.
  EXPECT_EQ(Names(scan({"."})),
            (std::vector<std::string>{"here.tm", "media/STICK1/s1.tm", "media/STICK1/sub/s2.tm",
                                      "media/STICK2/s3.tm"}));
  EXPECT_EQ(Names(scan({"media/STICK1", true})),
            (std::vector<std::string>{"media/STICK1/s1.tm", "media/STICK1/sub/s2.tm", "B:/s3.tm"}));
  // No medium at all: the drives are passed over.
  const Drives none(files, std::vector<std::string>{});
  const ScanResult alone = ScanCollection(files, none, {"other", true}, [](const VisitedFile&) {});
  EXPECT_EQ(Names(alone), (std::vector<std::string>{"other/away.tm"}));
  EXPECT_TRUE(alone.unreadable.empty());
}

TEST(CollectionScan, NamesWhatItCannotReadAndGoesOn) {
  struct Case {
    const char* what;
    FsCall kind;
    int nth;
    int errorNumber;
    std::string unreadable;
    int failureCode;
    int filesRead;
  };
  const Case cases[] = {
      {"the second file cannot be opened", FsCall::kOpen, 2, EACCES, "b.tm",
       code::kPermissionDenied, 2},
      {"a read of the first file fails", FsCall::kRead, 3, EIO, "a.tm", code::kDeviceIo, 2},
      {"the subfolder cannot be listed", FsCall::kList, 2, EACCES, "sub/", code::kPermissionDenied,
       2},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Collection c;
    for (const char* name : {"a.tm", "b.tm", "sub/c.tm"}) c.Put(name, MakeMemoryFile(3));
    c.files.FailNth(t.kind, t.nth, t.errorNumber);
    int visited = 0;
    const ScanResult scan =
        ScanCollection(c.files, c.noDrives, {}, [&](const VisitedFile&) { ++visited; });
    ASSERT_EQ(scan.unreadable.size(), 1u);
    EXPECT_EQ(scan.unreadable[0].name, t.unreadable);
    EXPECT_EQ(scan.unreadable[0].failureCode, t.failureCode);
    EXPECT_EQ(scan.filesRead, t.filesRead);
    EXPECT_EQ(visited, t.filesRead);
    EXPECT_EQ(c.files.OpenDescriptors(), 0);
  }
}

TEST(CollectionScan, ReportsProgressWithNoFileOpenAndStopsWhenAsked) {
  Collection c;
  for (const char* name : {"a.tm", "b.tm", "sub/c.tm", "sub/d.tm"}) c.Put(name, MakeMemoryFile(4));
  std::vector<std::string> seen;
  const auto record = [&](const ScanProgress& p) {
    EXPECT_EQ(c.files.OpenDescriptors(), 0) << "a file is open between two files";
    seen.push_back(std::to_string(p.filesDone) + "/" + std::to_string(p.filesFound) + " " +
                   std::string(p.folder));
    return true;
  };
  EXPECT_FALSE(c.Scan({}, nullptr, record).stopped);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"0/0 .", "0/2 sub", "1/4 .", "2/4 .", "3/4 sub", "4/4 sub"}));

  // Stopped after the second file: two files read, the rest not opened.
  c.files.Reset();
  const ScanResult stopped =
      c.Scan({}, nullptr, [](const ScanProgress& p) { return p.filesDone < 2; });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.filesRead, 2);
  EXPECT_EQ(c.files.Calls(FsCall::kOpen), 2);
  // Stopped while the folders are listed: nothing is read.
  c.files.Reset();
  const ScanResult early =
      c.Scan({}, nullptr, [](const ScanProgress& p) { return p.folder == "."; });
  EXPECT_TRUE(early.stopped);
  EXPECT_EQ(early.filesRead, 0);
  EXPECT_EQ(c.files.Calls(FsCall::kOpen), 0);
}

TEST(CollectionSearch, FindsNamesByTheSearchRuleInFilesOfAnySize) {
  Collection c;
  Bytes whole = MakeMemoryFile(5);
  SetSoundName(whole, 1, 3, 2, "Grand Piano");
  SetSoundName(whole, 2, 16, 8, "  piano bright");
  SetSoundName(whole, 2, 1, 1, "PIANÄ");  // 0x8e: not folded onto a
  whole[RecordPosition(2, 1, 1) - 1 + 4] = 0x8e;
  SetSoundName(whole, 1, 1, 1, std::string("Pi\x01no", 5));  // a control byte is a blank
  // A short file: its second quarter ends in the middle of a record, later names are blank.
  Bytes shortFile = MakeMemoryFile(6);
  SetSoundName(shortFile, 1, 9, 1, "E-Piano");
  shortFile.resize(static_cast<std::size_t>(RecordPosition(1, 9, 3)) + 5);
  // A longer file: the bytes after the layout are not looked at.
  Bytes longFile = MakeMemoryFile(7);
  const std::string tail = "Piano in the tail";
  longFile.insert(longFile.end(), tail.begin(), tail.end());
  c.Put("a.tm", whole);
  c.Put("b.tm", shortFile);
  c.Put("c.tm", longFile);
  c.Put("empty.tm", {});

  struct Case {
    std::string piece;
    std::vector<std::string> hits;  // file, user, bank, sound
  };
  const Case cases[] = {
      {"piano", {"a.tm 1 3 2", "a.tm 2 16 8", "b.tm 1 9 1"}},
      {"  PIANO  ", {"a.tm 1 3 2", "a.tm 2 16 8", "b.tm 1 9 1"}},
      {"o b", {"a.tm 2 16 8"}},
      {std::string("PIAN\x8e", 5), {"a.tm 2 1 1"}},
      {"piana", {}},
      {"pi no", {"a.tm 1 1 1"}},
      {"in the tail", {}},
      {"", {}},
      {"Grand Piano and more", {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE("'" + t.piece + "'");
    const CollectionAnswers answers = FindByName(c.files, c.noDrives, {}, t.piece);
    std::vector<std::string> hits;
    for (const CollectionSound& s : answers.sounds) {
      hits.push_back(answers.scan.files[static_cast<std::size_t>(s.file)].name + " " +
                     std::to_string(s.user) + " " + std::to_string(s.bank) + " " +
                     std::to_string(s.sound));
    }
    EXPECT_EQ(hits, t.hits);
    if (!t.piece.empty()) {
      EXPECT_EQ(answers.scan.filesRead, 4);
    }
  }
  const CollectionAnswers piano = FindByName(c.files, c.noDrives, {}, "grand");
  ASSERT_EQ(piano.sounds.size(), 1u);
  EXPECT_EQ(piano.sounds[0].name, "Grand Piano     ");
}

TEST(CollectionSearch, FindsDataWithoutRegardToNamesAndLeavesTheOriginOut) {
  Collection c;
  Bytes a = MakeMemoryFile(8);
  Bytes b = MakeMemoryFile(9);
  SetSoundData(a, 1, 2, 3, 0x5a);
  SetSoundData(a, 2, 9, 1, 0x5a);
  SetSoundData(b, 1, 1, 1, 0x5a);
  SetSoundData(b, 1, 1, 2, 0x5a);
  b[RecordPosition(1, 1, 2) - 1 + kRecordLength - 1] = 0x5b;  // the last data byte differs
  c.Put("a.tm", a);
  c.Put("sub/b.tm", b);
  c.Put("short.tm", Bytes(100, 0));  // every record past its end reads as zeros

  std::array<std::uint8_t, kSoundDataLength> wanted{};
  wanted.fill(0x5a);
  FileStatus aStatus;
  ASSERT_EQ(c.files.PathStatus("a.tm", aStatus), 0);
  const auto hits = [&](const std::optional<SoundOrigin>& origin) {
    const CollectionAnswers answers = FindByData(c.files, c.noDrives, {}, wanted, origin);
    std::vector<std::string> found;
    for (const CollectionSound& s : answers.sounds)
      found.push_back(answers.scan.files[static_cast<std::size_t>(s.file)].name + " " +
                      std::to_string(s.user) + " " + std::to_string(s.bank) + " " +
                      std::to_string(s.sound));
    return found;
  };
  EXPECT_EQ(hits(std::nullopt),
            (std::vector<std::string>{"a.tm 1 2 3", "a.tm 2 9 1", "sub/b.tm 1 1 1"}));
  EXPECT_EQ(hits(SoundOrigin{aStatus.identity, SoundIndex(1, 2, 3)}),
            (std::vector<std::string>{"a.tm 2 9 1", "sub/b.tm 1 1 1"}));
  wanted.fill(0);
  EXPECT_EQ(FindByData(c.files, c.noDrives, {}, wanted, std::nullopt).sounds.size(),
            static_cast<std::size_t>(kSoundsPerMemo));
}

TEST(CollectionSearch, GroupsEqualDataAcrossFilesInScanOrder) {
  Collection c;
  Bytes a = MakeMemoryFile(10);
  Bytes b = MakeMemoryFile(11);
  SetSoundData(a, 2, 1, 1, 0x11);
  SetSoundData(b, 1, 1, 1, 0x11);
  SetSoundData(b, 1, 1, 5, 0x11);
  SetSoundData(a, 1, 4, 4, 0x22);
  SetSoundData(a, 1, 4, 5, 0x22);
  // Near-copies: one byte differs, at the first or the last data byte.
  SetSoundData(a, 1, 6, 1, 0x33);
  SetSoundData(b, 2, 6, 1, 0x33);
  a[RecordPosition(1, 6, 1) - 1 + kSoundDataOffset] = 0x34;
  SetSoundData(a, 1, 7, 1, 0x44);
  SetSoundData(b, 2, 7, 1, 0x44);
  b[RecordPosition(2, 7, 1) - 1 + kRecordLength - 1] = 0x45;
  c.Put("a.tm", a);
  c.Put("b.tm", b);

  const DuplicateGroups groups = FindDuplicates(c.files, c.noDrives, {});
  std::vector<std::vector<std::string>> found;
  for (std::size_t g = 0; g < groups.GroupCount(); ++g) {
    found.emplace_back();
    for (const SoundPlace& p : groups.Group(g)) {
      const Position at = SoundAt(0, p.soundIndex);
      found.back().push_back(groups.scan.files[static_cast<std::size_t>(p.file)].name + " " +
                             std::to_string(at.user) + " " + std::to_string(at.bank) + " " +
                             std::to_string(at.sound));
    }
  }
  EXPECT_EQ(found, (std::vector<std::vector<std::string>>{
                       {"a.tm 1 4 4", "a.tm 1 4 5"}, {"a.tm 2 1 1", "b.tm 1 1 1", "b.tm 1 1 5"}}));
  EXPECT_EQ(c.files.Calls(FsCall::kOpen), 2);
  EXPECT_EQ(c.files.Calls(FsCall::kRead), 2 * kQuarters);
}

}  // namespace
}  // namespace velmorant::testing
