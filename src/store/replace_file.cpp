#include "store/replace_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <utility>

#include "platform/failure.h"
#include "platform/file.h"

namespace velmorant {

namespace {

// A name beside `path` that no file has yet.
std::string UnusedNameBeside(FileSystem& fs, const std::string& path) {
  for (int n = 0; n < 1000; ++n) {
    std::string candidate = path + ".tmp" + (n == 0 ? std::string() : std::to_string(n));
    if (fs.Permissions(candidate) == -ENOENT) return candidate;
  }
  throw Failure(code::kTooManyFiles);
}

// Makes the rename itself durable by flushing the directory that holds the name.
void SyncDirectory(FileSystem& fs, const std::string& directory) {
  int fd = fs.Open(directory, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;  // a directory that cannot be opened for reading cannot be flushed
  int r = fs.Sync(fd);
  fs.Close(fd);
  if (r < 0) ThrowIoFailure(-r);
}

// Writes the whole contents into an open file from its start, flushes and closes it.
void WriteWhole(File file, std::string_view contents) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.data());
  if (!contents.empty()) file.WriteAt(1, std::span<const std::uint8_t>(bytes, contents.size()));
  file.Sync();
  file.Close();
}

}  // namespace

void ReplaceFile(FileSystem& fs, const std::string& name, std::string_view contents) {
  if (name.empty()) throw Failure(code::kBadFileName);
  if (fs.IsDirectory(name) == 0) throw Failure(code::kPathFileAccess);
  // A name that is a symbolic link keeps being the link: the file it points to is replaced.
  std::string path = name;
  if (std::string resolved; fs.ResolveLinks(name, resolved) == 0) path = resolved;
  if (fs.IsRegularFile(path) == -EINVAL) {
    // A device or a pipe that the name links to cannot be replaced by a rename: it is written
    // in place.
    WriteWhole(File::Create(fs, path), contents);
    return;
  }
  const int oldPermissions = fs.Permissions(path);
  const std::string temporary = UnusedNameBeside(fs, path);
  try {
    File file = File::Create(fs, temporary);
    // Keeping the old permissions is done where the file system supports it; a medium
    // without Unix permissions refuses it, and the file is written all the same.
    if (oldPermissions >= 0)
      (void)fs.ChangePermissions(file.Descriptor(), static_cast<mode_t>(oldPermissions));
    WriteWhole(std::move(file), contents);
    if (int r = fs.Rename(temporary, path); r < 0) ThrowIoFailure(-r);
  } catch (...) {
    // The handle is closed by now; the half-written file beside the old one goes.
    (void)fs.Unlink(temporary);
    throw;
  }
  SyncDirectory(fs, ParentDirectory(path));
}

}  // namespace velmorant
