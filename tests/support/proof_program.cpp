/*
 * Turns key names into keys, reads a directory tree into memory for comparison and caches
 * generated memory files by seed, so that tests do not repeat the work.
 */
#include "support/proof_program.h"

#include <fstream>
#include <stdexcept>

#include "platform/virtual_console.h"

namespace velmorant::testing {

namespace fs = std::filesystem;

std::vector<Key> KeysOf(const std::vector<std::string>& names) {
  // Borrows a console's own parser, so names mean the same here as when typed into the program.
  VirtualConsole parser;
  parser.Type(names);
  std::vector<Key> out;
  while (parser.PendingKeys() > 0) out.push_back(parser.NextKey());
  return out;
}

FileSet SnapshotFiles(const fs::path& dir) {
  FileSet files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    Bytes& bytes = files[fs::relative(entry.path(), dir).string()];
    bytes.resize(static_cast<std::size_t>(entry.file_size()));
    std::ifstream in(entry.path(), std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken also ends here, instead of leaving zeros in the
    // snapshot.
    if (!in) throw std::runtime_error("cannot read " + entry.path().string());
  }
  return files;
}

const Bytes& MemoryFileFor(int seed) {
  static std::map<int, Bytes> made;
  auto it = made.find(seed);
  if (it == made.end()) it = made.emplace(seed, MakeMemoryFile(seed)).first;
  // Map entries do not move, so the reference stays good when other seeds are added.
  return it->second;
}

}  // namespace velmorant::testing
