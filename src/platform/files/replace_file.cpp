#include "platform/files/replace_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/failure.h"
#include "platform/files/file.h"

namespace velmorant {

namespace {

constexpr int kTemporaryAttempts = 100;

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

struct Temporary {
  std::string name;
  File file;
};

// A new file beside `path`. A name of the program's own naming that is taken was left by a save
// that was killed: it is removed and the name used again. What cannot be removed (a directory
// of that name) is passed over for the next name.
Temporary CreateTemporaryBeside(FileSystem& fs, const std::string& path) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string name = TemporaryNameBeside(path, attempt);
    if (auto file = File::CreateNew(fs, name)) return {std::move(name), std::move(*file)};
    if (fs.Unlink(name) < 0) continue;
    if (auto file = File::CreateNew(fs, name)) return {std::move(name), std::move(*file)};
  }
  throw Failure(code::kTooManyFiles);
}

}  // namespace

std::string TemporaryNameBeside(const std::string& path, int attempt) {
  const auto slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return directory + "." + base + ".velmorant-save" +
         (attempt == 0 ? std::string() : std::to_string(attempt));
}

void ReplaceFile(FileSystem& fs, const std::string& name, std::string_view contents) {
  if (name.empty()) throw Failure(code::kBadFileName);
  // The old file is opened for writing through the user's own links only (see File): that
  // asks the system whether this user may change it (permission bits, access lists, a
  // read-only mount), which the rename alone would not, and gives the name of the file itself.
  std::string path;
  std::optional<unsigned> oldPermissions;
  if (std::optional<File> old = File::OpenForWritingIfPresent(fs, name, path)) {
    if (old->Status().type == FileType::kCharacterDevice) {
      // A device cannot be replaced by a rename: it is written in place.
      WriteWhole(std::move(*old), contents);
      return;
    }
    oldPermissions = old->Status().permissions;
    old->Close();
  }

  // The rename takes the name itself: whatever was put under it meanwhile (a link too) is
  // replaced, and nothing it pointed to is touched.
  Temporary temporary = CreateTemporaryBeside(fs, path);
  try {
    // Keeping the old permissions is done where the file system supports it; a medium
    // without Unix permissions refuses it, and the file is written all the same.
    if (oldPermissions) (void)temporary.file.ChangePermissions(*oldPermissions);
    WriteWhole(std::move(temporary.file), contents);
    if (int r = fs.Rename(temporary.name, path); r < 0) ThrowIoFailure(-r);
  } catch (...) {
    // The handle is closed by now; the half-written file beside the old one goes.
    (void)fs.Unlink(temporary.name);
    throw;
  }
  SyncDirectory(fs, ParentDirectory(path));
}

}  // namespace velmorant
