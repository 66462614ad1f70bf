#include "support/proof_program.h"

#include "platform/virtual_console.h"
#include "shell/run.h"

namespace velmorant::testing {

namespace fs = std::filesystem;

Key ScriptConsole::ReadKey() {
  if (beforeKey) beforeKey();
  if (keepScreens) screens.push_back(screen_);
  if (keys.empty() && source) {
    if (std::optional<Key> next = source()) keys.push_back(*next);
  }
  if (keys.empty()) throw InputEnded();
  Key key = keys.front();
  keys.pop_front();
  ++keysRead;
  return key;
}

std::vector<Key> KeysOf(const std::vector<std::string>& names) {
  VirtualConsole parser;
  parser.Type(names);
  std::vector<Key> out;
  while (parser.PendingKeys() > 0) out.push_back(parser.ReadKey());
  return out;
}

FileSet SnapshotFiles(const fs::path& dir) {
  FileSet files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = TestProgram::ReadFile(entry.path());
  }
  return files;
}

bool ProofProgram::RunMenu() {
  try {
    MainMenu(program);
    Exit(program);
    return true;
  } catch (const InputEnded&) {
    return false;
  }
}

bool ProofProgram::RunWhole() {
  try {
    RunProgram(program);
    return true;
  } catch (const InputEnded&) {
    return false;
  }
}

}  // namespace velmorant::testing
