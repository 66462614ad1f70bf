/*
 * Checks how drive letters and patterns turn into directories, and how a listing of them looks on
 * the text screen. A test builds a TestProgram, creates files in the working directory or
 * directories under MediaRoot, then calls Drives, the matching and formatting helpers, or
 * ListFiles itself. FailureOf turns a thrown Failure into a number to compare, while printed
 * output is read back by row from the screen. Some tests create media between calls, so the order
 * of those steps decides which directory a letter names.
 */
#include "store/list_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <regex>

#include "platform/failure.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::TestProgram;

// Gives 0 when f returns normally. An exception of another type is not caught here and fails the
// calling test.
int FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& failure) {
    return failure.Code();
  }
  return 0;
}

// Directories added between the calls change the answer: A is zeta while that stands alone, and
// once alpha exists A is alpha and zeta moves to B. The medium behind a letter must therefore be
// worked out anew, not remembered.
TEST(Drives, LettersNameTheMediaInNameOrder) {
  TestProgram t;
  const std::string root = t.MediaRoot().string();
  EXPECT_EQ(FailureOf([&] { (void)t.drives.Resolve("A:X.TM"); }), code::kDiskNotReady);
  EXPECT_EQ(FailureOf([&] { (void)t.drives.ResolvePattern("a:*.tm"); }), code::kDiskNotReady);
  EXPECT_EQ(t.drives.Resolve("plain.tm"), "plain.tm");
  // The explicit length of 9 keeps the zero byte and the .bak behind it in the string; without it
  // the name would end as a plain a.tm.
  EXPECT_EQ(FailureOf([&] { (void)t.drives.Resolve(std::string("a.tm\0.bak", 9)); }),
            code::kBadFileName);

  fs::create_directories(t.MediaRoot() / "zeta");
  // This regular file sorts ahead of zeta, yet A is still zeta, because a file does not count as a
  // medium.
  TestProgram::WriteText(t.MediaRoot() / "aaa-not-a-medium", "x");
  EXPECT_EQ(t.drives.Resolve("a:x.tm"), root + "/zeta/x.tm");
  EXPECT_EQ(FailureOf([&] { (void)t.drives.Resolve("B:x.tm"); }), code::kDeviceUnavailable);
  EXPECT_EQ(FailureOf([&] { (void)t.drives.Resolve("C:x.tm"); }), code::kDeviceUnavailable);

  fs::create_directories(t.MediaRoot() / "alpha");
  // Backslashes become slashes, the case of the path is kept, and the separator after the colon is
  // not doubled.
  EXPECT_EQ(t.drives.Resolve("A:\\SOUNDS\\X.TM"), root + "/alpha/SOUNDS/X.TM");
  EXPECT_EQ(t.drives.Resolve("b:/x.tm"), root + "/zeta/x.tm");
  EXPECT_EQ(t.drives.Resolve("sub/x.tm"), "sub/x.tm");
  EXPECT_EQ(FailureOf([&] { (void)t.drives.Resolve("x:"); }), code::kDeviceUnavailable);
}

// Only A and B name a medium, the first and the second in name order. No medium at all is
// 71 for every letter; a letter beyond the media mounted (B with one medium, any letter after B
// however many there are) is 68. Names and listing patterns follow the same rule.
TEST(Drives, ALetterBeyondTheMountedMediaIsNotAvailable) {
  const struct {
    int media;              // mounted as m1, m2, ...
    std::array<int, 3> at;  // the medium behind A:, B: and C: (1, 2, ...), 0 for none
    int failure;            // for a letter with no medium behind it
  } cases[] = {
      {0, {0, 0, 0}, code::kDiskNotReady},
      {1, {1, 0, 0}, code::kDeviceUnavailable},
      {2, {1, 2, 0}, code::kDeviceUnavailable},
      {3, {1, 2, 0}, code::kDeviceUnavailable},
  };
  for (const auto& c : cases) {
    TestProgram t;
    for (int m = 1; m <= c.media; ++m)
      fs::create_directories(t.MediaRoot() / ("m" + std::to_string(m)));
    for (std::size_t i = 0; i < 3; ++i) {
      // Indexing the literal gives A, b and C, so a lower-case letter is tried too.
      const std::string drive = std::string(1, "AbC"[i]) + ":";
      SCOPED_TRACE(std::to_string(c.media) + " media, drive " + drive);
      if (c.at[i] != 0) {
        const std::string medium = t.MediaRoot().string() + "/m" + std::to_string(c.at[i]);
        EXPECT_EQ(t.drives.Resolve(drive + "x.tm"), medium + "/x.tm");
        EXPECT_EQ(t.drives.ResolvePattern(drive + "*.tm").directory, medium);
      } else {
        EXPECT_EQ(FailureOf([&] { (void)t.drives.Resolve(drive + "x.tm"); }), c.failure);
        EXPECT_EQ(FailureOf([&] { (void)t.drives.ResolvePattern(drive + "*.tm"); }), c.failure);
      }
    }
  }
}

TEST(Drives, TheMediaDirectoriesAreLookedUpOnlyWhenADriveLetterIsUsed) {
  TestProgram t;
  int lookups = 0;
  // The callback holds references to lookups and t, so both must outlive drives; declaring them
  // first ensures that.
  Drives drives = Drives::FindingRoots(t.files, [&] {
    ++lookups;
    return std::vector<std::string>{t.MediaRoot().string()};
  });
  EXPECT_EQ(drives.Resolve("plain.tm"), "plain.tm");
  (void)drives.ResolvePattern("*.tm");
  EXPECT_EQ(lookups, 0);
  fs::create_directories(t.MediaRoot() / "stick");
  EXPECT_EQ(drives.Resolve("A:x.tm"), t.MediaRoot().string() + "/stick/x.tm");
  EXPECT_EQ(drives.ResolvePattern("a:*.tm").directory, t.MediaRoot().string() + "/stick");
  // Two uses of a drive letter share one lookup: the roots are kept after the first use, although
  // plain names before it asked for none.
  EXPECT_EQ(lookups, 1);
}

TEST(Drives, PatternsGiveDirectoryShownPathAndWildcard) {
  TestProgram t;
  fs::create_directories(t.MediaRoot() / "stick");
  const std::string cwd = fs::current_path().string();
  // The directory is the one to open, while the shown path is for the user: a plain pattern opens
  // "." but shows the full working directory, and a drive pattern shows the upper-case letter
  // instead of the medium's real path.
  const struct {
    const char* pattern;
    std::string directory, shown, wildcard;
  } cases[] = {
      {"*.tm", ".", cwd, "*.tm"},
      {"a:*.tm", t.MediaRoot().string() + "/stick", "A:/", "*.tm"},
      {"A:\\banks\\*.*", t.MediaRoot().string() + "/stick/banks", "A:/banks", "*.*"},
      {"sub/*.snd", "sub", cwd + "/sub", "*.snd"},
      {"/tmp/*.set", "/tmp", "/tmp", "*.set"},
  };
  for (const auto& c : cases) {
    Drives::Listing l = t.drives.ResolvePattern(c.pattern);
    EXPECT_EQ(l.directory, c.directory) << c.pattern;
    EXPECT_EQ(l.shownPath, c.shown) << c.pattern;
    EXPECT_EQ(l.wildcard, c.wildcard) << c.pattern;
  }
}

// The dot is an ordinary character in *.tm, so "tm" does not match, but *.* takes README, which
// has no dot. A ? stands for one character, which is why ab.snd fails against ?.snd.
TEST(ListFiles, WildcardsMatchWithoutRegardToCase) {
  const struct {
    const char* wildcard;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.tm", "a.tm", true},       {"*.tm", "A.TM", true},          {"*.tm", "a.tmx", false},
      {"*.tm", "tm", false},        {"*.set", "MY.SET", true},       {"*.*", "README", true},
      {"*.*", "x.y", true},         {"?.snd", "a.SND", true},        {"?.snd", "ab.snd", false},
      {"*", "anything", true},      {"a*b*c", "aXbYbZc", true},      {"a*b*c", "aXbYbZ", false},
      {"*.snd", "clear.snd", true}, {"\x84*.tm", "\x84ra.tm", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesWildcard(c.wildcard, c.name), c.matches) << c.wildcard << " " << c.name;
}

// A name that fits 8.3 is split into 8 columns for the stem and 4 for the extension, plus 6 for
// the <DIR> mark or blanks: 18 in all. Other names stay whole in a field of 12, widened by steps
// of 18: the 20-character name is padded to 30, and 6 more make 36.
TEST(ListFiles, EntriesAreEighteenCharactersOrWholeNames) {
  const struct {
    const char* name;
    bool directory;
    std::string entry;
  } cases[] = {
      {"A.tm", false, "A       .tm       "},
      {"STUDIO.SET", false, "STUDIO  .SET      "},
      {"README", false, "README            "},
      {"banks", true, "banks       <DIR> "},
      {"12345678.123", false, "12345678.123      "},
      {"123456789.tm", false, "123456789.tm      "},
      {"a.b.c", false, "a.b.c             "},
      {"averyverylongname.tm", false, "averyverylongname.tm" + std::string(10, ' ') + "      "},
      {"name.long", true, "name.long   <DIR> "},
  };
  for (const auto& c : cases) {
    std::string entry = ListingEntry(c.name, c.directory);
    EXPECT_EQ(entry, c.entry) << c.name;
    EXPECT_EQ(entry.size() % 18, 0u) << c.name;
  }
}

// Sorting ignores case, so B.TM stands between a name in a and c.tm. The long name takes two of
// the four 18-column cells, so row 4 is full after three files. The hidden file is left out
// although its ending matches, and the directory is listed among the files.
TEST(ListFiles, SortedFourToALineWithCurrentDirectoryAndFreeSpace) {
  TestProgram t;
  for (const char* name : {"e.tm", "d.tm", "c.tm", "B.TM", "a.tm", "averyverylongname.tm",
                           "notes.txt", ".hidden.tm", "clear.snd"})
    TestProgram::WriteText(name, "x");
  fs::create_directory("dir.tm");
  t.console.Screen().Locate(3, 1);
  ListFiles(t.program, "*.tm");

  // The expected row is padded to 80 columns, so the working directory's path must fit within
  // them.
  EXPECT_EQ(t.Row(3), fs::current_path().string() +
                          std::string(80 - fs::current_path().string().size(), ' '));
  EXPECT_EQ(t.Row(4, 1, 72),
            "a       .tm       averyverylongname.tm" + std::string(16, ' ') + "B       .TM       ");
  EXPECT_EQ(t.Row(5, 1, 72),
            "c       .tm       d       .tm       dir     .tm <DIR> e       .tm       ");
  // The number of free bytes depends on the machine, so just its form is checked.
  EXPECT_TRUE(std::regex_match(t.Row(6), std::regex(" [0-9]+ Bytes frei *"))) << t.Row(6);
  EXPECT_EQ(t.console.Screen().CursorRow(), 7);
  EXPECT_EQ(t.console.Screen().CursorColumn(), 1);
}

TEST(ListFiles, NoMatchGivesOnlyTheDirectoryAndTheFreeSpace) {
  TestProgram t;
  TestProgram::WriteText("other.txt", "x");
  ListFiles(t.program, "*.set");
  EXPECT_EQ(t.Row(1).substr(0, fs::current_path().string().size()), fs::current_path().string());
  EXPECT_NE(t.Row(2).find("Bytes frei"), std::string::npos);
  EXPECT_EQ(t.console.Screen().CursorRow(), 3);
}

TEST(ListFiles, LongListingScrollsTheScreen) {
  TestProgram t;
  // Starting at 1000 gives each name four digits, so name order is also number order.
  for (int i = 0; i < 120; ++i) TestProgram::WriteText("s" + std::to_string(1000 + i) + ".snd", "");
  ListFiles(t.program, "*.snd");
  // 30 lines of entries and two more: the first lines have scrolled off the top.
  EXPECT_NE(t.Row(25).find("Bytes frei"), std::string::npos);
  // The 120 names fill 30 lines, and the path and free-space lines make 32, so 7 lines leave a
  // 25-row screen: the path and six lines of four names. Row 1 therefore starts with number 24,
  // s1024, and row 24 ends with s1119.
  EXPECT_EQ(t.Row(24, 55, 72), "s1119   .snd      ");
  EXPECT_EQ(t.Row(1, 1, 18), "s1024   .snd      ");
}

TEST(ListFiles, MissingDirectoryAndDriveFailures) {
  TestProgram t;
  EXPECT_EQ(FailureOf([&] { ListFiles(t.program, "nowhere/*.tm"); }), code::kPathNotFound);
  EXPECT_EQ(FailureOf([&] { ListFiles(t.program, "A:*.*"); }), code::kDiskNotReady);
  fs::create_directories(t.MediaRoot() / "disk");
  TestProgram::WriteText(t.MediaRoot() / "disk" / "PIANO.SND", "x");
  t.console.Screen().Clear();
  ListFiles(t.program, "A:*.*");
  EXPECT_EQ(t.Row(1, 1, 3), "A:/");
  EXPECT_EQ(t.Row(2, 1, 18), "PIANO   .SND      ");
}

// A working directory removed while the program runs is a path that is not there, for a
// listing of it and of a directory below it alike.
TEST(ListFiles, ARemovedWorkingDirectoryIsPathNotFound) {
  TestProgram t;
  fs::create_directory("sub");
  // The process keeps running in a directory that no longer has a name, so neither its path nor
  // "sub" can be found.
  fs::remove_all(t.Dir());
  for (const char* pattern : {"*.tm", "*.set", "sub/*.snd"})
    EXPECT_EQ(FailureOf([&] { ListFiles(t.program, pattern); }), code::kPathNotFound) << pattern;
}

}  // namespace
}  // namespace velmorant
