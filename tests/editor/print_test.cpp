// The printed name list: four pages of 59 lines, CR LF line ends, a form feed after each page,
// the columns counted in characters of the UTF-8 job.

#include "editor/print.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/edit_screen.h"
#include "platform/codeset.h"
#include "support/test_program.h"

namespace velmorant::testing {
namespace {

// The UTF-8 expected for each code-page-850 byte the tests put into names. Only these and
// printable ASCII may occur; the expected job fails the test on any other byte.
const std::map<unsigned char, std::string> kGlyphs = {
    {12, "\u2640"},    // ♀
    {13, "\u266a"},    // ♪
    {0x84, "\u00e4"},  // ä
    {0xe1, "\u00df"},  // ß
    {0x81, "\u00fc"},  // ü
    {27, "\u2190"},    // ←
};

std::string ExpectedUtf8(const std::string& cp850) {
  std::string out;
  for (unsigned char c : cp850) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else if (auto it = kGlyphs.find(c); it != kGlyphs.end()) {
      out += it->second;
    } else {
      ADD_FAILURE() << "no expected glyph for byte " << int(c);
    }
  }
  return out;
}

std::string Number(int n) {
  return " " + std::to_string(n) + " ";
}

// One line laid out with printf field widths: the columns 10, 15, 50 and 55 fall out of the
// widths 9, 5, 35 and 5 of the fields before them.
std::string Line(const char* format, const std::string& a = "", const std::string& b = "",
                 const std::string& c = "", const std::string& d = "") {
  char text[256];
  std::snprintf(text, sizeof text, format, "", a.c_str(), b.c_str(), c.c_str(), d.c_str());
  return ExpectedUtf8(text) + "\r\n";
}

std::string ExpectedJob(const Memo& memo) {
  std::string job;
  for (int user = 1; user <= 2; ++user) {
    for (int half = 0; half <= 1; ++half) {
      job += Line("%9s***** Velmorant *****");
      job += "\r\n";
      job += Line("%9sFile: %s", memo.fileName);
      job += "\r\n";
      job += Line("%9s%-10s(page%s)", "User" + Number(user), Number(half + 1));
      job += "\r\n\r\n";
      for (int group = 0; group < 4; ++group) {
        const int left = 8 * half + 2 * group + 1, right = left + 1;
        job += Line("%9s%-5s%-35s%-5s%s", Number(left), memo.bankNames[BankIndex(user, left)],
                    Number(right), memo.bankNames[BankIndex(user, right)]);
        job += Line("%9s%-40s%s", std::string(21, '-'), std::string(21, '-'));
        for (int s = 1; s <= 8; ++s) {
          job += Line("%9s%-5s%-35s%-5s%s", Number(s), memo.soundNames[SoundIndex(user, left, s)],
                      Number(s), memo.soundNames[SoundIndex(user, right, s)]);
        }
        job += "\r\n\r\n\r\n";
      }
      job += '\f';
    }
  }
  return job;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0, at;
  while ((at = text.find(separator, start)) != std::string::npos) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The characters (code points) of a UTF-8 text.
std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    char32_t cp = length == 1 ? c : c & (0x3f >> (length - 1));
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3f);
    out += cp;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

class PrintMemoTest : public ::testing::Test {
 protected:
  // The memory file of seed `memo` under the name, loaded as that memo.
  void LoadNames(int memo, const std::string& fileName) { t.PutMemo(memo, fileName, memo); }
  std::string PrintOnce() {
    t.printer.jobs.clear();
    PrintMemo(t.program);
    EXPECT_EQ(t.printer.jobs.size(), 1u);
    return t.printer.jobs.empty() ? "" : t.printer.jobs.front();
  }
  TestProgram t;
};

TEST_F(PrintMemoTest, FullMemoIsPrintedByteForByte) {
  LoadNames(1, "BANKS.tm");
  LoadNames(2, "OTHER.tm");
  t.state.editor.memo = 1;
  const std::string job = PrintOnce();
  EXPECT_EQ(job, ExpectedJob(t.state.memoTable.memos[1]));

  // Four pages of 59 lines, each closed by a form feed with no line end after it.
  std::vector<std::string> pages = Split(job, "\f");
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(pages[4], "");
  for (int page = 0; page < 4; ++page) {
    const std::vector<std::string> lines = Split(pages[page], "\r\n");
    ASSERT_EQ(lines.size(), 60u) << "page " << page + 1;
    EXPECT_EQ(lines[59], "") << "page " << page + 1;
    EXPECT_EQ(lines[2], "         File: BANKS.tm");
    EXPECT_EQ(lines[4], "         User " + std::to_string(page / 2 + 1) + "    (page " +
                            std::to_string(page % 2 + 1) + " )");
  }
  // Page 2 of user 1: banks 9 to 16; the two-digit numbers leave the names at 15 and 55.
  const std::vector<std::string> page2 = Split(pages[1], "\r\n");
  const std::string nine(9, ' '), gap(19, ' ');
  EXPECT_EQ(page2[7], nine + " 9 " + "  " + BankNameFor(1, 1, 9) + gap + " 10 " + " " +
                          BankNameFor(1, 1, 10));
  EXPECT_EQ(page2[46], nine + " 15 " + " " + BankNameFor(1, 1, 15) + gap + " 16 " + " " +
                           BankNameFor(1, 1, 16));
  EXPECT_EQ(page2[48], nine + " 1 " + "  " + SoundNameFor(1, 1, 15, 1) + gap + " 1 " + "  " +
                           SoundNameFor(1, 1, 16, 1));
}

TEST_F(PrintMemoTest, MemoZeroPrintsFourPagesOfNumbersAndRulers) {
  t.state.editor.memo = 0;
  const std::string job = PrintOnce();
  EXPECT_EQ(job, ExpectedJob(Memo{}));
  const std::vector<std::string> lines = Split(Split(job, "\f")[3], "\r\n");
  EXPECT_EQ(lines[2], "         File: ");
  EXPECT_EQ(lines[7], std::string(9, ' ') + " 9 " + "  " + std::string(35, ' ') + " 10 " + " ");
  EXPECT_EQ(lines[8], std::string(9, ' ') + std::string(21, '-') + std::string(19, ' ') +
                          std::string(21, '-'));
  EXPECT_EQ(lines[9], std::string(9, ' ') + " 1 " + "  " + std::string(35, ' ') + " 1 " + "  ");
}

TEST_F(PrintMemoTest, NamesShowControlAndHighBytesAsGlyphs) {
  LoadNames(3, "F\x84rbe\xe1.tm");
  Memo& m = t.state.memoTable.memos[3];
  // A form feed and a carriage return inside names must not eject a page or overprint a line.
  m.bankNames[BankIndex(2, 9)] = std::string(
      "Pg\x0c"
      "Ej\x0d"
      "Bk\x84\xe1\x1b"
      ".....",
      16);
  m.soundNames[SoundIndex(2, 9, 4)] = std::string(
      "\x0d\x0c\x81\x84\xe1"
      "Gr\x81n........",
      16);
  t.state.editor.memo = 3;
  const std::string job = PrintOnce();
  EXPECT_EQ(job, ExpectedJob(m));

  // The only form feeds are the four page ends, and every CR starts a line end.
  std::size_t formFeeds = 0;
  for (std::size_t i = 0; i < job.size(); ++i) {
    if (job[i] == '\f') ++formFeeds;
    if (job[i] == '\r') {
      EXPECT_EQ(job[i + 1], '\n') << "at byte " << i;
    }
  }
  EXPECT_EQ(formFeeds, 4u);

  // Columns count characters, not bytes: the right-hand number still starts at column 50.
  const std::vector<std::string> page4 = Split(Split(job, "\f")[3], "\r\n");
  EXPECT_NE(page4[2].find("F\u00e4rbe\u00df.tm"), std::string::npos);
  const std::u32string bankLine = Decode(page4[7]);
  ASSERT_EQ(bankLine.size(), 70u);
  EXPECT_EQ(bankLine.substr(14, 16), Decode(ExpectedUtf8(m.bankNames[BankIndex(2, 9)])));
  EXPECT_EQ(bankLine.substr(49, 4), U" 10 ");
  const std::u32string soundLine = Decode(page4[12]);
  ASSERT_EQ(soundLine.size(), 70u);
  EXPECT_EQ(soundLine.substr(14, 5), U"\u266a\u2640\u00fc\u00e4\u00df");
  EXPECT_EQ(soundLine.substr(49, 3), U" 4 ");
}

TEST_F(PrintMemoTest, PrintingDependsOnTheMemoOnlyAndChangesNothing) {
  LoadNames(1, "BANKS.tm");
  t.state.editor = EditorState({1, 1, 1, 1});
  const std::string first = PrintOnce();
  t.state.editor.user = 2;
  t.state.editor.bank = 16;
  t.state.editor.sound = 8;
  const TextScreen screenBefore = t.console.Screen();
  const Memo memoBefore = t.state.memoTable.memos[1];
  EXPECT_EQ(PrintOnce(), first);
  EXPECT_EQ(t.state.editor.memo, 1);
  EXPECT_EQ(t.state.editor.user, 2);
  EXPECT_EQ(t.state.editor.bank, 16);
  EXPECT_EQ(t.state.editor.sound, 8);
  EXPECT_EQ(t.state.memoTable.memos[1].bankNames, memoBefore.bankNames);
  EXPECT_EQ(t.state.memoTable.memos[1].soundNames, memoBefore.soundNames);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(t.console.Screen().Text(row, 1, 80), screenBefore.Text(row, 1, 80));
  }
}

// T: the print job as a text file. In UTF-8 it is the job itself with LF line ends and no form
// feeds; in another codeset each glyph in that codeset's bytes, "?" where it has none.
TEST_F(PrintMemoTest, NamesTextIsThePrintJobWithLineFeedsInTheCodeset) {
  LoadNames(3, "F\x84rbe.tm");
  Memo& m = t.state.memoTable.memos[3];
  m.soundNames[SoundIndex(1, 1, 1)] = std::string("\x0d\x0c\x84\xe1Gr\x81n.........", 16);
  t.state.editor.memo = 3;
  std::string expected;
  for (const char c : PrintOnce())
    if (c != '\r' && c != '\f') expected += c;

  Codeset utf8("UTF-8");
  ASSERT_TRUE(utf8.Known());
  EXPECT_EQ(NamesText(m, utf8), expected);

  Codeset latin1("ISO-8859-1");
  ASSERT_TRUE(latin1.Known());
  const std::vector<std::string> lines = Split(NamesText(m, latin1), "\n");
  ASSERT_EQ(lines.size(), 4u * 59 + 1);
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[2], "         File: F\xe4rbe.tm");
  // Line 10 of page 1: sound 1 of banks 1 and 2; the CR and FF glyphs have no Latin-1 form.
  EXPECT_EQ(lines[9].substr(14, 16), "??\xe4\xdfGr\xfcn........");
  for (const std::string& line : lines)
    for (const char c : line)
      ASSERT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << "a control byte in " << line;
}

class ExportNamesTest : public PrintMemoTest {
 protected:
  void Keys(const std::vector<std::string>& keys) {
    t.console.Type(keys);
    t.Call([](Program& p) { EditScreen(p); });
  }
  std::string Expected() {
    Codeset codeset(EnvironmentCodeset());
    return NamesText(t.state.memoTable.memos[1], codeset);
  }
};

TEST_F(ExportNamesTest, WritesTheFileAndSaysSo) {
  std::filesystem::create_directory(t.Dir() / "sub");
  LoadNames(1, "sub/Banks.tm");
  t.state.editor.memo = 1;
  Keys({"t"});
  // In the working folder, named after the memory file without its folder and ".tm".
  ASSERT_TRUE(std::filesystem::exists(t.Dir() / "Banks.txt"));
  EXPECT_EQ(TestProgram::ReadText(t.Dir() / "Banks.txt"), Expected());
  EXPECT_FALSE(std::filesystem::exists(t.Dir() / "sub" / "Banks.txt"));
  EXPECT_EQ(t.Row(23).substr(0, 25), "Names written to Banks.tx");
  EXPECT_TRUE(t.printer.jobs.empty());
}

TEST_F(ExportNamesTest, AsksBeforeReplacingAFile) {
  LoadNames(1, "Banks.tm");
  t.state.editor.memo = 1;
  const struct {
    std::vector<std::string> answer;
    bool replaced;
  } cases[] = {{{"n", "RET"}, false}, {{"ESC"}, false}, {{"RET"}, false}, {{"Y", "RET"}, true}};
  for (const auto& c : cases) {
    TestProgram::WriteText(t.Dir() / "Banks.txt", "old\n");
    Keys({"T"});  // the input ends at the question
    EXPECT_EQ(t.Row(23).substr(0, 37), "Banks.txt exists. Replace it (y/n) ? ");
    std::vector<std::string> keys = {"T"};
    keys.insert(keys.end(), c.answer.begin(), c.answer.end());
    Keys(keys);
    EXPECT_EQ(TestProgram::ReadText(t.Dir() / "Banks.txt"), c.replaced ? Expected() : "old\n")
        << c.answer.front();
    EXPECT_EQ(t.Row(23).find("Names written") == 0, c.replaced) << c.answer.front();
  }
}

}  // namespace
}  // namespace velmorant::testing
