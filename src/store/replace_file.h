#pragma once
// Writing a whole file so that a failure never leaves it half written: the new contents go to
// a file beside it, are flushed to the disk, and then take the old file's name in one rename.

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace velmorant {

// Replaces (or creates) the file named `path` with `contents`. An existing file's permission
// bits are kept. A name that is a symbolic link stays the link, and the file it points to is
// replaced; a device or a pipe is written in place. On a failure the old file is left as it
// was, the file beside it is removed where the file system allows, and the failure is raised.
void ReplaceFile(FileSystem& fs, const std::string& path, std::string_view contents);

}  // namespace velmorant
