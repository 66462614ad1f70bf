// File names beyond ASCII: the system names them in UTF-8, the program in code page 850. A
// name typed, read from a setup file, or typed as the listing shows it reaches the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files/file.h"
#include "store/load_memo.h"
#include "store/setup_file.h"
#include "support/scoped_environment.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using testing::BankNameFor;
using testing::MakeMemoryFile;
using testing::ScopedEnvironment;
using testing::SoundNameFor;
using testing::TestProgram;

// "Klänge.tm" as the system holds it (UTF-8) and as the program does (code page 850).
const std::string kSystemName = "Kl\xc3\xa4nge.tm";
const std::string kProgramName = "Kl\x84nge.tm";

class FileNames : public ::testing::Test {
 protected:
  // The file layer takes the locale's codeset when it is made: UTF-8, whatever ran the tests.
  ScopedEnvironment utf8{{"LC_ALL", "C.UTF-8"}};
  std::unique_ptr<TestProgram> made = std::make_unique<TestProgram>();
  TestProgram& t = *made;

  int Run(void (*dialog)(Program&)) {
    try {
      t.Call(dialog);
    } catch (const Failure& f) {
      return f.Code();
    }
    return 0;
  }
  static std::vector<std::string> DirectoryNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void ExpectMemoOneIsKlaenge() {
    const Memo& memo = t.state.memoTable.memos[1];
    EXPECT_EQ(memo.fileName, kProgramName);
    EXPECT_EQ(memo.bankNames[1], BankNameFor(5, 1, 1));
    EXPECT_EQ(memo.soundNames[256], SoundNameFor(5, 2, 16, 8));
    // No second file beside it under the code-page-850 bytes.
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kSystemName});
  }
};

TEST_F(FileNames, ListedInCodePage850AndLoadedByTheNameAsShown) {
  TestProgram::WriteFile(kSystemName, MakeMemoryFile(5));
  t.console.keepSnapshots = true;
  // ä typed on the keyboard arrives as its code-page-850 byte.
  t.console.Type({"1", "RET", "Kl\x84nge", "RET"});
  ASSERT_EQ(Run(LoadMemo), 0);
  ASSERT_GE(t.console.snapshots.size(), 3u);
  EXPECT_EQ(t.console.snapshots[2].Text(8, 1, 18), "Kl\x84nge  .tm       ");
  ExpectMemoOneIsKlaenge();
}

TEST_F(FileNames, ASetupFileHoldsCodePage850AndLoadsTheSameFile) {
  TestProgram::WriteFile(kSystemName, MakeMemoryFile(5));
  t.state.memoTable.memoCount = 1;
  t.state.memoTable.memos[1].fileName = kProgramName;
  t.console.Type({"S\x84tze", "RET"});
  ASSERT_EQ(Run(SaveSetup), 0);
  // Named in UTF-8 on the disk, holding the name as the program has it.
  const std::string setup = TestProgram::ReadText("S\xc3\xa4tze.SET");
  EXPECT_EQ(setup.substr(0, 16), " 1 \r\n" + kProgramName + "\r\n");

  t.state.memoTable = MemoTable{};
  t.console.Type({"S\x84tze", "RET"});
  ASSERT_EQ(Run(LoadSetup), 0);
  EXPECT_EQ(t.state.memoTable.memoCount, 1);
  fs::remove("S\xc3\xa4tze.SET");
  ExpectMemoOneIsKlaenge();
}

TEST_F(FileNames, NamesWithoutCodePage850FormAreListedWithAStandIn) {
  TestProgram::WriteText("Ton\xe2\x82\xac.tm", "");  // €
  TestProgram::WriteText("Kl\xe4nge.tm", "");        // Latin-1 bytes, no UTF-8
  t.console.keepSnapshots = true;
  t.console.Type({"1", "RET"});
  (void)Run(LoadMemo);
  ASSERT_GE(t.console.snapshots.size(), 3u);
  EXPECT_EQ(t.console.snapshots[2].Text(8, 1, 36), "Kl?nge  .tm       Ton?    .tm       ");
}

// A name typed as the listing shows it, stand-in and all, opens the one file listed so, for
// reading and for writing. With two files listed alike, or none, the name is no file: Load
// Memo asks to create it, and a y ends on 53 with nothing created.
TEST_F(FileNames, ATypedStandInOpensTheOneFileListedSoAndNeverCreatesOne) {
  const std::string latin1 = "Kl\xe4nge.tm";  // Latin-1 bytes, no UTF-8
  TestProgram::WriteFile(latin1, MakeMemoryFile(5));
  t.console.Type({"1", "RET", "Kl?nge", "RET"});
  EXPECT_EQ(Run(LoadMemo), 0);
  EXPECT_EQ(t.state.memoTable.memos[1].fileName, "Kl?nge.tm");
  EXPECT_EQ(t.state.memoTable.memos[1].bankNames[1], BankNameFor(5, 1, 1));
  File file = File::OpenForChange(t.files, "Kl?nge.tm");
  EXPECT_FALSE(file.Created());
  file.WriteAt(1, std::vector<std::uint8_t>{'W'});
  file.Close();
  EXPECT_EQ(TestProgram::ReadFile(latin1)[0], 'W');
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{latin1});

  TestProgram::WriteText("Kl\xfcnge.tm", "");
  for (const char* typed : {"Kl?nge", "Tr?ume"}) {
    SCOPED_TRACE(typed);
    t.state.memoTable.memoCount = 0;
    t.console.Type({"1", "RET", typed, "RET", "y", "RET"});
    EXPECT_EQ(Run(LoadMemo), code::kFileNotFound);
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{latin1, "Kl\xfcnge.tm"}));
  }
}

}  // namespace
}  // namespace velmorant
