/*
 * Turns a text screen into 51 lines of UTF-8 and compares it with an expected picture.
 * ScreenPicture draws the text rows, the legend line and the colour rows; ShowsPicture takes the
 * legend from the expectation, draws the actual screen with the same letters and compares line by
 * line. Because both sides share one legend, a colour difference shows as a different letter, or
 * as ? where the legend has no name for the pair.
 */
#include "support/screen_picture.h"

#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/cp850.h"

namespace velmorant::testing {

namespace {

constexpr std::string_view kLegendStart = "colours:";
constexpr int kPictureLines = 2 * kScreenRows + 1;

using Pair = std::pair<int, int>;  // foreground, background

std::string Glyph(std::uint8_t byte) {
  switch (byte) {
    case 0:
      return "\u2400";
    case 240:
      return "\u2010";
    case 255:
      return "\u237d";
    default:
      return Cp850ToUtf8(std::string(1, static_cast<char>(byte)));
  }
}

// The letters of a legend line ("colours: .=7/0 T=0/7"); false when it is not one.
bool ParseLegend(std::string_view line, std::map<Pair, char>& letters, std::string& problem) {
  if (line.substr(0, kLegendStart.size()) != kLegendStart) {
    problem = "the legend line does not begin with \"colours:\": " + std::string(line);
    return false;
  }
  std::istringstream in{std::string(line.substr(kLegendStart.size()))};
  std::string entry;
  while (in >> entry) {
    int fg = -1, bg = -1;
    char slash = 0;
    // Reads what follows "X=", so "T=0/7" gives foreground 0 and background 7. An entry of two
    // characters or fewer gets an empty stream and fails the length test below. The letter ? is
    // refused because ColourRow uses it for unnamed pairs.
    std::istringstream pair(entry.size() > 2 ? entry.substr(2) : std::string());
    if (entry.size() < 5 || entry[1] != '=' || entry[0] == '?' || !(pair >> fg >> slash >> bg) ||
        slash != '/') {
      problem = "the legend entry \"" + entry + "\" is not of the form X=fg/bg";
      return false;
    }
    // When a pair is listed twice, the later letter wins.
    letters[{fg, bg}] = entry[0];
  }
  return true;
}

// Drops at most one line break from each end, then splits on the rest. Blank rows inside the
// picture are kept, and an empty picture gives one empty line.
std::vector<std::string> Lines(std::string_view picture) {
  if (!picture.empty() && picture.front() == '\n') picture.remove_prefix(1);
  if (!picture.empty() && picture.back() == '\n') picture.remove_suffix(1);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = picture.find('\n', start);
    lines.emplace_back(picture.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Searches from the right for the last cell that is not a blank; a wholly blank row gives an empty
// string. A byte 0 is not a blank, so it stays visible at the end of a row.
std::string TextRow(const TextScreen& screen, int row) {
  int last = kScreenColumns;
  while (last > 0 && screen.At(row, last).ch == ' ') --last;
  std::string out;
  for (int column = 1; column <= last; ++column) out += Glyph(screen.At(row, column).ch);
  return out;
}

std::string ColourRow(const TextScreen& screen, int row, const std::map<Pair, char>& letters) {
  std::string out;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const Cell& cell = screen.At(row, column);
    auto it = letters.find({cell.fg, cell.bg});
    out += it == letters.end() ? '?' : it->second;
  }
  return out;
}

}  // namespace

std::string ScreenPicture(const TextScreen& screen, std::string_view legendLine) {
  std::map<Pair, char> letters;
  std::string problem;
  // The result is ignored on purpose of drawing: after a bad entry the letters read so far still
  // apply, and other pairs come out as ?.
  ParseLegend(legendLine, letters, problem);
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) out += TextRow(screen, row) + "\n";
  out += std::string(legendLine) + "\n";
  for (int row = 1; row <= kScreenRows; ++row) out += ColourRow(screen, row, letters) + "\n";
  return out;
}

::testing::AssertionResult ShowsPicture(const TextScreen& screen, std::string_view picture) {
  const std::vector<std::string> expected = Lines(picture);
  // The last line that starts with "colours:" is taken as the legend. Without one, the bare prefix
  // parses as an empty legend, and the layout check below then reports the problem.
  std::string legend(kLegendStart);
  for (const std::string& line : expected)
    if (line.substr(0, kLegendStart.size()) == kLegendStart) legend = line;
  std::map<Pair, char> letters;
  std::string problem;
  if (!ParseLegend(legend, letters, problem)) return ::testing::AssertionFailure() << problem;
  // The size is tested first, so indexing the legend row cannot run past the end.
  if (static_cast<int>(expected.size()) != kPictureLines || expected[kScreenRows] != legend)
    return ::testing::AssertionFailure()
           << "the picture has " << expected.size() << " lines, not " << kPictureLines
           << " with the legend after the 25 rows of text; the screen as it is:\n"
           << ScreenPicture(screen, legend);

  const std::vector<std::string> actual = Lines(ScreenPicture(screen, legend));
  std::ostringstream differences;
  for (int i = 0; i < kPictureLines; ++i) {
    if (expected[static_cast<std::size_t>(i)] == actual[static_cast<std::size_t>(i)]) continue;
    const bool text = i < kScreenRows;
    // Both halves are numbered from 1: index 0 is text row 1, and index 26 is colour row 1 because
    // index 25 holds the legend.
    differences << (text ? "text" : "colour") << " row " << (text ? i + 1 : i - kScreenRows)
                << ":\n  expected |" << expected[static_cast<std::size_t>(i)] << "|\n  actual   |"
                << actual[static_cast<std::size_t>(i)] << "|\n";
  }
  if (differences.str().empty()) return ::testing::AssertionSuccess();
  std::ostringstream message;
  message << "the screen differs from the picture\n" << differences.str();
  // Counts the cells of each pair that has no letter, so the message can say which colours stand
  // behind the ? marks.
  std::map<Pair, int> unnamed;
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      if (!letters.count({cell.fg, cell.bg})) ++unnamed[{cell.fg, cell.bg}];
    }
  for (const auto& [pair, cells] : unnamed)
    message << "colour " << pair.first << "/" << pair.second
            << " (not in the legend, shown as ?) on " << cells << " cells\n";
  message << "the screen as it is:\n" << ScreenPicture(screen, legend);
  return ::testing::AssertionFailure() << message.str();
}

}  // namespace velmorant::testing
