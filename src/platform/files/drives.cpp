#include "platform/files/drives.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/codeset.h"
#include "platform/failure.h"

namespace velmorant {

namespace {

// The media directories of the user in the password database (the environment is not read),
// as names of the program: the user name is converted from the locale's codeset as every name
// from the system is.
std::vector<std::string> UserMediaRoots() {
  const passwd* entry = ::getpwuid(::getuid());
  if (!entry || !entry->pw_name || !*entry->pw_name) return {};
  std::string user = Codeset(EnvironmentCodeset()).ToCp850(entry->pw_name);
  return {"/media/" + user, "/run/media/" + user};
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The drive number of a name that begins with a drive letter and a colon (0 for A, 1 for B, ...),
// or -1 when the name has no drive.
int DriveOf(const std::string& name) {
  if (name.size() < 2 || name[1] != ':' || !IsDriveLetter(name[0])) return -1;
  char letter = name[0] >= 'a' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
  return letter - 'A';
}

// The path on a medium as typed after the drive letter: backslashes become slashes and a
// leading separator is dropped, so "A:\SOUNDS\X.TM" and "A:SOUNDS/X.TM" name the same file.
std::string PathOnMedium(const std::string& rest) {
  std::string path = rest;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::size_t start = path.find_first_not_of('/');
  return start == std::string::npos ? std::string() : path.substr(start);
}

}  // namespace

Drives::Drives(FileSystem& fs) : fs_(fs), findRoots_(UserMediaRoots) {}

Drives::Drives(FileSystem& fs, std::vector<std::string> mediaRoots)
    : fs_(fs), mediaRoots_(std::move(mediaRoots)) {}

Drives Drives::FindingRoots(FileSystem& fs, std::function<std::vector<std::string>()> findRoots) {
  Drives drives(fs, std::vector<std::string>{});
  drives.findRoots_ = std::move(findRoots);
  drives.mediaRoots_.reset();
  return drives;
}

const std::vector<std::string>& Drives::MediaRoots() const {
  if (!mediaRoots_) mediaRoots_ = findRoots_();
  return *mediaRoots_;
}

std::vector<std::string> Drives::MountedMedia() const {
  // Every directory directly under a media root is a mounted medium; the media of all roots
  // are put in name order together (the name of the medium, then the order of the roots).
  struct Medium {
    std::string name;
    std::size_t root;
  };
  const std::vector<std::string>& roots = MediaRoots();
  std::vector<Medium> found;
  for (std::size_t r = 0; r < roots.size(); ++r) {
    std::vector<DirectoryEntry> entries;
    if (fs_.ListDirectory(roots[r], entries) < 0) continue;
    for (const DirectoryEntry& entry : entries) {
      if (entry.isDirectory && !entry.name.empty() && entry.name[0] != '.')
        found.push_back(Medium{entry.name, r});
    }
  }
  std::sort(found.begin(), found.end(), [](const Medium& a, const Medium& b) {
    return a.name != b.name ? a.name < b.name : a.root < b.root;
  });
  std::vector<std::string> media;
  for (const Medium& m : found) media.push_back(roots[m.root] + "/" + m.name);
  return media;
}

namespace {

// The directory of a drive: 71 when no medium is mounted at all, 68 for a letter that has no
// medium behind it (only A and B can name one).
std::string DriveDirectory(const std::vector<std::string>& media, int drive) {
  if (media.empty()) throw Failure(code::kDiskNotReady);
  if (drive < 0 || drive > 1 || static_cast<std::size_t>(drive) >= media.size())
    throw Failure(code::kDeviceUnavailable);
  return media[static_cast<std::size_t>(drive)];
}

}  // namespace

std::string Drives::Resolve(const std::string& name) const {
  // A name read from a file may hold a NUL byte; the system would take only the part before
  // it and open another file than the one named, so such a name is an invalid file name.
  if (name.find('\0') != std::string::npos) throw Failure(code::kBadFileName);
  int drive = DriveOf(name);
  if (drive < 0) return name;
  std::string directory = DriveDirectory(MountedMedia(), drive);
  std::string path = PathOnMedium(name.substr(2));
  return path.empty() ? directory : directory + "/" + path;
}

Drives::Listing Drives::ResolvePattern(const std::string& pattern) const {
  int drive = DriveOf(pattern);
  std::string rest = drive < 0 ? pattern : PathOnMedium(pattern.substr(2));
  std::size_t slash = rest.find_last_of('/');
  std::string subdirectory = slash == std::string::npos ? std::string() : rest.substr(0, slash);
  std::string wildcard = slash == std::string::npos ? rest : rest.substr(slash + 1);

  Listing listing;
  listing.wildcard = wildcard;
  if (drive >= 0) {
    std::string root = DriveDirectory(MountedMedia(), drive);
    listing.directory = subdirectory.empty() ? root : root + "/" + subdirectory;
    listing.shownPath = std::string(1, static_cast<char>('A' + drive)) + ":/" + subdirectory;
    return listing;
  }
  if (slash == 0) {
    listing.directory = "/";
    listing.shownPath = "/";
    return listing;
  }
  std::string current;
  if (int r = fs_.CurrentDirectory(current); r < 0) {
    // The working directory was removed while the program ran: a path that is not there.
    throw Failure(r == -ENOENT ? code::kPathNotFound : FailureCodeForErrno(-r));
  }
  if (subdirectory.empty()) {
    listing.directory = ".";
    listing.shownPath = current;
  } else {
    listing.directory = subdirectory;
    listing.shownPath = subdirectory[0] == '/' ? subdirectory
                        : current == "/"       ? "/" + subdirectory
                                               : current + "/" + subdirectory;
  }
  return listing;
}

}  // namespace velmorant
