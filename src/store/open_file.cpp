/*
 * Opens files by name, resolving it through the program's drives first, so a drive failure comes
 * before any open.
 */
#include "store/open_file.h"

#include "platform/files/drives.h"
#include "store/program.h"

namespace velmorant {

File OpenForBytes(Program& p, const std::string& name) {
  return File::OpenToRead(p.files, p.drives.Resolve(name));
}

File OpenExistingFile(Program& p, const std::string& name, bool forWriting) {
  return File::OpenExisting(p.files, p.drives.Resolve(name), forWriting);
}

}  // namespace velmorant
