/*
 * Names resolve to themselves, a pattern is returned whole with "." as the listing's first field,
 * and the list of mounted media is empty.
 */
#include "platform/drives.h"

namespace velmorant {

// TODO(store): drive letters.
Drives::Drives(FileSystem& fs) : fs_(fs) {}
Drives::Drives(FileSystem& fs, std::vector<std::string> mediaRoots)
    : fs_(fs), mediaRoots_(std::move(mediaRoots)) {}
std::string Drives::Resolve(const std::string& name) const { return name; }
Drives::Listing Drives::ResolvePattern(const std::string& pattern) const {
  return Listing{".", "", pattern};
}
std::vector<std::string> Drives::MountedMedia() const { return {}; }

}  // namespace velmorant
