/*
 * Prints a directory listing in fixed-width cells on the text screen. ListFiles resolves the
 * pattern and reads both the entries and the free space before it prints, so a failure of either
 * read is thrown with nothing shown yet. The entries are then filtered by MatchesWildcard, sorted
 * by NameBefore and laid out by ListingEntry, whose results are whole multiples of kCellWidth; the
 * line packing relies on that.
 */
#include "store/list_files.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/failure.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "shell/screen.h"
#include "store/program.h"

namespace velmorant {

namespace {

// Twelve columns for the name and six for the directory mark.
constexpr std::size_t kCellWidth = 18;
constexpr std::size_t kCellsPerLine = 4;

// Changes ASCII letters only, independent of the locale; other bytes pass through as they are.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive order first, so that "b.tm" and "B.TM" stand together; the bytes decide
// between names that differ only in case.
bool NameBefore(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Whether a name has the form of up to 8 characters, optionally a dot and up to 3 more.
bool FitsShortForm(std::string_view name, std::size_t& dot) {
  dot = name.find('.');
  if (dot == std::string_view::npos) return !name.empty() && name.size() <= 8;
  if (name.find('.', dot + 1) != std::string_view::npos) return false;
  std::size_t extension = name.size() - dot - 1;
  return dot >= 1 && dot <= 8 && extension >= 1 && extension <= 3;
}

// Expects a positive errno value, so callers negate the result they got.
int ListingFailureCode(int errorNumber) {
  if (errorNumber == ENOENT || errorNumber == ENOTDIR) return code::kPathNotFound;
  return FailureCodeForErrno(errorNumber);
}

}  // namespace

bool MatchesWildcard(std::string_view wildcard, std::string_view name) {
  if (wildcard.empty() || wildcard == "*.*") return true;
  // Greedy matching with one backtrack point: the last "*" seen.
  std::size_t w = 0, n = 0;
  // On a mismatch the last star takes one more character and matching resumes behind it. For "*b"
  // and "abab" the first "b" matches too early; the star then grows until the final "b" fits.
  std::size_t starW = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (w < wildcard.size() && wildcard[w] == '*') {
      starW = w++;
      starN = n;
    } else if (w < wildcard.size() &&
               (wildcard[w] == '?' || Lower(wildcard[w]) == Lower(name[n]))) {
      ++w;
      ++n;
    } else if (starW != std::string_view::npos) {
      w = starW + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (w < wildcard.size() && wildcard[w] == '*') ++w;
  // Only stars may be left over once the name is used up, since they can match nothing.
  return w == wildcard.size();
}

std::string ListingEntry(std::string_view name, bool isDirectory) {
  const std::string_view kind = isDirectory ? "<DIR> " : "      ";
  std::string entry;
  std::size_t dot = 0;
  if (FitsShortForm(name, dot)) {
    std::string_view base = name.substr(0, dot == std::string_view::npos ? name.size() : dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    entry.append(base);
    entry.resize(8, ' ');
    entry.append(extension);
    entry.resize(12, ' ');
  } else {
    // Rounds up, so the padding never cuts the name: 20 characters plus 6 need two cells, and the
    // name is padded to 30 of the 36 columns.
    std::size_t cells = (name.size() + kind.size() + kCellWidth - 1) / kCellWidth;
    entry.append(name);
    entry.resize(cells * kCellWidth - kind.size(), ' ');
  }
  entry.append(kind);
  return entry;
}

void ListFiles(Program& p, const std::string& pattern) {
  const Drives::Listing listing = p.drives.ResolvePattern(pattern);
  std::vector<DirectoryEntry> entries;
  if (int r = p.files.ListDirectory(listing.directory, entries); r < 0)
    throw Failure(ListingFailureCode(-r));
  unsigned long long freeBytes = 0;
  if (int r = p.files.FreeSpace(listing.directory, freeBytes); r < 0)
    throw Failure(ListingFailureCode(-r));

  // Names beginning with a dot are this system's hidden files; they are listed only when the
  // wildcard itself asks for a leading dot.
  const bool showHidden = !listing.wildcard.empty() && listing.wildcard[0] == '.';
  std::erase_if(entries, [&](const DirectoryEntry& e) {
    return (e.name[0] == '.' && !showHidden) || !MatchesWildcard(listing.wildcard, e.name);
  });
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return NameBefore(a.name, b.name);
  });

  TextScreen& s = p.Screen();
  s.PrintLine(listing.shownPath);
  std::string line;
  std::size_t cellsOnLine = 0;
  for (const DirectoryEntry& e : entries) {
    std::string entry = ListingEntry(e.name, e.isDirectory);
    std::size_t cells = entry.size() / kCellWidth;
    // An entry is never split: with three cells used, one of two cells starts a new line. One
    // wider than a whole line is printed alone, without an empty line before it.
    if (cellsOnLine > 0 && cellsOnLine + cells > kCellsPerLine) {
      s.PrintLine(line);
      line.clear();
      cellsOnLine = 0;
    }
    line += entry;
    cellsOnLine += cells;
    if (cellsOnLine >= kCellsPerLine) {
      s.PrintLine(line);
      line.clear();
      cellsOnLine = 0;
    }
  }
  // Full lines were printed in the loop, so only a partly filled one is left here.
  if (cellsOnLine > 0) s.PrintLine(line);
  s.PrintLine(FormatNumber(static_cast<long long>(freeBytes)) + "Bytes frei");
}

}  // namespace velmorant
