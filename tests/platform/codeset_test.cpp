// Code-page-850 text and the codesets of the system: the conversion both ways, the
// environment's codeset, and the real file layer naming files in the system's codeset.
#include "platform/codeset.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "support/scoped_environment.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnvironment;

TEST(Codeset, ConvertsBothWaysWithStandInsForWhatTheOtherSideLacks) {
  const struct {
    const char* codeset;
    std::string cp850;
    std::optional<std::string> system;  // nullopt: the codeset lacks a character
  } toSystem[] = {
      {"UTF-8", "Kl\x84nge.tm", "Kl\xc3\xa4nge.tm"},
      {"UTF-8",
       "Stra\xe1"
       "e \x15",
       "Stra\xc3\x9f"
       "e \x15"},  // byte 21 is the control 21
      {"UTF-8", "\xc4\xb3\xcd", "\xe2\x94\x80\xe2\x94\x82\xe2\x95\x90"},
      {"UTF-8", "\xf5 \xff", "\xc2\xa7 \xc2\xa0"},
      {"ISO-8859-1", "Kl\x84nge.tm", "Kl\xe4nge.tm"},
      {"ISO-8859-1", "\xe1\xf5\x9c\xf3", "\xdf\xa7\xa3\xbe"},  // ß§£¾
      {"ISO-8859-1", "box\xc4", std::nullopt},
      {"ISO-8859-1", "\x9f", std::nullopt},   // ƒ
      {"ISO-8859-15", "\xcf", std::nullopt},  // ¤ gave way to the euro sign
      {"", "Kl\x84nge", "Kl\x84nge"},         // no codeset: bytes as they are
      {"NO-SUCH-CODESET", "Kl\x84nge", "Kl\x84nge"},
  };
  for (const auto& c : toSystem) {
    SCOPED_TRACE(std::string(c.codeset) + " " + c.cp850);
    Codeset codeset(c.codeset);
    EXPECT_EQ(codeset.FromCp850(c.cp850), c.system);
    if (c.system) {
      bool exact = false;
      EXPECT_EQ(codeset.ToCp850(*c.system, '?', &exact), c.cp850);
      EXPECT_TRUE(exact);
    }
  }

  const struct {
    const char* codeset;
    std::string system;
    std::string cp850;
  } toProgram[] = {
      {"UTF-8", "Ton\xe2\x82\xac.tm", "Ton?.tm"},   // € has no code-page-850 form
      {"UTF-8", "Kl\xe4nge.tm", "Kl?nge.tm"},       // a Latin-1 name: no UTF-8 at all
      {"UTF-8", "end\xc3", "end?"},                 // a character cut short
      {"UTF-8", "\xe4\xb8\xad\xe6\x96\x87", "??"},  // two characters, two stand-ins
      {"UTF-8", "\xc2\x85", "?"},                   // a C1 control
      {"ISO-8859-1", "\x80", "?"},
  };
  for (const auto& c : toProgram) {
    SCOPED_TRACE(std::string(c.codeset) + " " + c.system);
    Codeset codeset(c.codeset);
    bool exact = true;
    EXPECT_EQ(codeset.ToCp850(c.system, '?', &exact), c.cp850);
    EXPECT_FALSE(exact);
  }
}

TEST(Codeset, EveryByteHasAUtf8FormThatComesBackAsTheSameByte) {
  Codeset utf8("UTF-8");
  ASSERT_TRUE(utf8.Known());
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::optional<std::string> system = utf8.FromCp850(byte);
    ASSERT_TRUE(system) << b;
    EXPECT_EQ(utf8.ToCp850(*system), byte) << b;
  }
  EXPECT_EQ(utf8.Encode(U'\u2500'), "\xe2\x94\x80");
  EXPECT_EQ(Codeset("ISO-8859-1").Encode(U'\u2500'), std::nullopt);
}

TEST(Codeset, TheEnvironmentsCodesetWithoutChangingTheProgramsLocale) {
  const struct {
    const char* lcAll;
    const char* lang;
    std::string codeset;
  } cases[] = {
      {nullptr, "C.UTF-8", "UTF-8"},
      {"C.UTF-8", "C", "UTF-8"},  // LC_ALL comes first
      {nullptr, "C", ""},         // C and POSIX choose no codeset
      {nullptr, "POSIX", ""},
      {nullptr, nullptr, ""},
      {nullptr, "xx_NO.SUCH-LOCALE", ""},  // a locale that is not there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lang ? c.lang : "-"));
    ScopedEnvironment environment({{"LC_ALL", c.lcAll}, {"LC_CTYPE", nullptr}, {"LANG", c.lang}});
    EXPECT_EQ(EnvironmentCodeset(), c.codeset);
  }
}

// The real file layer with names in a codeset, in a scratch directory.
class SystemNames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmorant-names-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A file under its system name (bytes).
  void Create(const std::string& systemName) { std::ofstream(dir_ / systemName) << "x"; }
  std::vector<std::string> List(PosixFileSystem& files) {
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(files.ListDirectory(dir_.string(), entries), 0);
    std::vector<std::string> names;
    for (const DirectoryEntry& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string In(const std::string& name) const { return dir_.string() + "/" + name; }
  fs::path dir_;
};

TEST_F(SystemNames, ListedAndOpenedInTheCodesetOfTheLocale) {
  const struct {
    const char* codeset;
    std::string systemName;
    std::string listed;  // as the program sees it
  } cases[] = {
      {"UTF-8", "Kl\xc3\xa4nge.tm", "Kl\x84nge.tm"},
      {"ISO-8859-1", "Kl\xe4nge.tm", "Kl\x84nge.tm"},
      {"", "Kl\xc3\xa4nge.tm", "Kl\xc3\xa4nge.tm"},  // C locale: bytes pass through
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeset);
    Create(c.systemName);
    PosixFileSystem files(c.codeset);
    EXPECT_EQ(List(files), std::vector<std::string>{c.listed});
    // The listed name reaches the same file for every call that takes a name.
    const int fd = files.Open(In(c.listed), O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    if (fd >= 0) files.Close(fd);
    FileStatus status;
    EXPECT_EQ(files.PathStatus(In(c.listed), status), 0);
    EXPECT_EQ(status.type, FileType::kRegular);
    fs::create_symlink(c.systemName, dir_ / "link");
    std::string text;
    EXPECT_EQ(files.ReadLink(In("link"), text), 0);
    EXPECT_EQ(text, c.listed);
    EXPECT_EQ(files.Unlink(In("link")), 0);
    EXPECT_EQ(files.Rename(In(c.listed), In(c.listed + ".old")), 0);
    EXPECT_TRUE(fs::exists(dir_ / (c.systemName + ".old")));
    EXPECT_EQ(files.Unlink(In(c.listed + ".old")), 0);
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

TEST_F(SystemNames, NamesTheCodesetCannotHoldAndNamesWithoutCodePage850Form) {
  PosixFileSystem latin1("ISO-8859-1");
  // A box character has no Latin-1 form: no such name can reach the system, nothing is made.
  EXPECT_EQ(latin1.Open(In("box\xc4.tm"), O_RDWR | O_CREAT, 0644), -EILSEQ);
  EXPECT_EQ(latin1.IsDirectory(In("\xc4")), -EILSEQ);
  EXPECT_TRUE(fs::is_empty(dir_));

  PosixFileSystem utf8("UTF-8");
  Create("Ton\xe2\x82\xac.tm");
  EXPECT_EQ(List(utf8), std::vector<std::string>{"Ton?.tm"});
  // A link's text that the program could not name again is not handed out.
  std::string text = "unchanged";
  fs::create_symlink("Ton\xe2\x82\xac.tm", dir_ / "link.tm");
  EXPECT_EQ(utf8.ReadLink(In("link.tm"), text), -EILSEQ);
  EXPECT_EQ(text, "unchanged");
}

TEST_F(SystemNames, TheCurrentDirectoryComesBackAsCodePage850) {
  fs::create_directory(dir_ / "B\xc3\xa4nke");
  const fs::path previous = fs::current_path();
  fs::current_path(dir_ / "B\xc3\xa4nke");
  PosixFileSystem files("UTF-8");
  std::string current;
  EXPECT_EQ(files.CurrentDirectory(current), 0);
  fs::current_path(previous);
  EXPECT_EQ(current, dir_.string() + "/B\x84nke");
}

}  // namespace
}  // namespace velmorant
