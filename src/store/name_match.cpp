/*
 * Trims a search text and looks for it at each possible start in a name, folding both sides byte
 * by byte.
 */
#include "store/name_match.h"

namespace velmorant {

namespace {

char FoldAsciiLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string_view TrimmedSearchText(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  // An all-blank text ends here, so the search for the first non-blank below must succeed.
  if (last == std::string_view::npos) return {};
  text = text.substr(0, last + 1);
  return text.substr(text.find_first_not_of(' '));
}

bool ContainsFolded(std::string_view name, std::string_view piece) {
  if (piece.size() > name.size()) return false;
  for (std::size_t k = 0; k + piece.size() <= name.size(); ++k) {
    std::size_t i = 0;
    while (i < piece.size() && FoldAsciiLetter(name[k + i]) == FoldAsciiLetter(piece[i])) ++i;
    if (i == piece.size()) return true;
  }
  return false;
}

}  // namespace velmorant
