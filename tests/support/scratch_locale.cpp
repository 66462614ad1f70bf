/*
 * Builds a locale by running localedef through the shell, once the source and the character map
 * have been found below /usr/share/i18n. A missing source, a missing map and a failed compile are
 * all reported in whyNot, so a caller looks at that before it uses the name.
 */
#include "support/scratch_locale.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>

namespace velmorant::testing {

namespace fs = std::filesystem;

ScratchLocale MakeScratchLocale(const fs::path& directory, const std::string& source,
                                const std::string& charmap) {
  ScratchLocale locale{directory, source + "." + charmap, ""};
  const fs::path sources = "/usr/share/i18n";
  if (!fs::exists(sources / "locales" / source)) {
    locale.whyNot = "the locale source " + (sources / "locales" / source).string() +
                    " is missing (Debian package locales)";
    return locale;
  }
  // The map may be stored compressed or plain, so either ISO-8859-1.gz or ISO-8859-1 is enough.
  if (!fs::exists(sources / "charmaps" / (charmap + ".gz")) &&
      !fs::exists(sources / "charmaps" / charmap)) {
    locale.whyNot = "the character map " + charmap + " is missing from " +
                    (sources / "charmaps").string() + " (Debian package locales)";
    return locale;
  }
  fs::create_directories(directory);
  const std::string command = "localedef -i '" + source + "' -f '" + charmap + "' '" +
                              (directory / locale.name).string() + "' >/dev/null 2>&1";
  // An exit status alone is not enough: the check below also wants LC_CTYPE on the disk as proof
  // that a locale was written.
  const int status = std::system(command.c_str());
  // localedef exits with 1 when it only warned; the locale is made all the same.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1 ||
      !fs::exists(directory / locale.name / "LC_CTYPE")) {
    locale.whyNot = "localedef could not make " + locale.name + " (is localedef installed?)";
  }
  return locale;
}

}  // namespace velmorant::testing
