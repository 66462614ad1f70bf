#include "store/setup_file.h"

namespace velmorant {

// TODO(store): setup files.
void SaveSetup(Program&) {}
void LoadSetup(Program&) {}
std::string SetupFileName(const std::string& entry) { return entry; }

}  // namespace velmorant
