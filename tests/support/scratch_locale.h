#pragma once
// A locale that the machine need not have installed: compiled from the system's locale
// sources with localedef into a scratch directory, to be used through LOCPATH.

#include <filesystem>
#include <string>

namespace velmorant::testing {

struct ScratchLocale {
  std::filesystem::path locpath;  // the value for LOCPATH
  std::string name;               // the value for LC_ALL or LANG, e.g. "de_DE.ISO-8859-1"
  std::string whyNot;             // not empty: the locale could not be made, and why
};

// Compiles the locale `source` (a file of /usr/share/i18n/locales) with the character map
// `charmap` (of /usr/share/i18n/charmaps) into `directory`, named "source.charmap".
ScratchLocale MakeScratchLocale(const std::filesystem::path& directory,
                                const std::string& source = "de_DE",
                                const std::string& charmap = "ISO-8859-1");

}  // namespace velmorant::testing
