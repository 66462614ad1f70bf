#pragma once
// Writing a whole file so that a failure never leaves it half written: the new contents go to
// a file beside it, are flushed to the disk, and then take the old file's name in one rename.
// Built only on the calls of the FileSystem port, so a test file system sees (and can fail)
// every step.

#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace velmorant {

// Replaces (or creates) the file named `name` with `contents`.
// - A file the user may not write is refused with 70 "Zugriff nicht gestattet" and left as it
//   is; an existing file's permission bits are kept.
// - A name that is a symbolic link of the effective user stays the link: the file at the end
//   of its chain of links is replaced, or created when it does not exist yet. Another user's
//   link is refused with 70 and nothing is written (see File).
// - A name with more than one hard link is replaced under this name only; the other names keep
//   the old contents.
// - A character device is written in place; a named pipe, a socket or a block device is
//   refused with 57, a directory with 75.
// The file beside it is new (created exclusively, never through a link); one left by a save
// that was killed is removed first. On a failure the old file is left as it was, the file
// beside it is removed where the file system allows, and the failure is raised.
void ReplaceFile(FileSystem& fs, const std::string& name, std::string_view contents);

// The name of the temporary file beside `path` (attempt 0, 1, ...): hidden, and recognisably
// the program's own.
std::string TemporaryNameBeside(const std::string& path, int attempt);

}  // namespace velmorant
