#pragma once

#include <string>
#include <string_view>

namespace velmorant {

struct Program;

// Prints a directory listing from the current screen position on: the current directory,
// four 18-character entries to a line for the names matching the pattern, then the free
// space followed by "Bytes frei".
void ListFiles(Program& p, const std::string& pattern);

// Whether a name matches a wildcard ("*" any run of characters, "?" one character), with
// letters compared case-insensitively; "*.*" matches every name, with or without a dot.
bool MatchesWildcard(std::string_view wildcard, std::string_view name);
// The cells of one listing entry: the name padded to 8, the extension with its dot padded to
// 4, then 6 blanks or "<DIR> ". A name that does not fit that form is shown whole, padded to
// as many 18-character cells as it needs.
std::string ListingEntry(std::string_view name, bool isDirectory);

}  // namespace velmorant
