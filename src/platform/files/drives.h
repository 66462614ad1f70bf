#pragma once
// Drive letters on a system without them: a name or pattern that begins with "A:" or "B:"
// names the first or second removable medium mounted under the media directories of the
// user (/media/USER/ or /run/media/USER/, USER from the password database), in name order.
// Every other name is used unchanged, relative to the current directory. The password
// database is asked only when a drive letter is first used.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace velmorant {

class Drives {
 public:
  // The media directories of the user running the program.
  explicit Drives(FileSystem& fs);
  // Explicit media directories (tests).
  Drives(FileSystem& fs, std::vector<std::string> mediaRoots);
  // Media directories found by `findRoots` when a drive letter is first used.
  static Drives FindingRoots(FileSystem& fs, std::function<std::vector<std::string>()> findRoots);

  // The path to open for a typed name. A drive letter with no medium behind it raises
  // 71 (no medium mounted at all) or 68 (a letter with nothing behind it).
  std::string Resolve(const std::string& name) const;
  // The directory a listing pattern refers to and the wildcard part of the pattern.
  struct Listing {
    std::string directory;  // the directory to list ("." for the current one)
    std::string shownPath;  // the first line of the listing: drive letter, colon and path
    std::string wildcard;   // the pattern without its drive and directory
  };
  Listing ResolvePattern(const std::string& pattern) const;

 private:
  std::vector<std::string> MountedMedia() const;
  const std::vector<std::string>& MediaRoots() const;
  FileSystem& fs_;
  std::function<std::vector<std::string>()> findRoots_;
  mutable std::optional<std::vector<std::string>> mediaRoots_;
};

}  // namespace velmorant
