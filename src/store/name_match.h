#pragma once
// The rule by which a sound name holds a search text: the text without its outer blanks must
// stand somewhere in the name, the letters a-z being equal to A-Z. No other byte is folded
// (code-page-850 letters with diacritics, digits, blanks and signs must be equal as they are).

#include <string_view>

namespace velmorant {

// The search text without its trailing and then its leading blanks; inner blanks stay.
std::string_view TrimmedSearchText(std::string_view text);
// Whether `name` holds `piece` (already trimmed) by the rule above. A name shorter than the
// piece never does; an empty piece is held by every name.
bool ContainsFolded(std::string_view name, std::string_view piece);

}  // namespace velmorant
