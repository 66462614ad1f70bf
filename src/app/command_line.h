#pragma once
// The command line. The program takes no arguments; --help (-h) and --version print a text and
// end, anything else is refused. This is decided before anything else happens, so none of it
// touches the terminal or creates a file.

#include <span>
#include <string>

namespace velmorant {

struct CommandLine {
  bool run = true;     // false: end at once with `exitStatus`
  int exitStatus = 0;  // 0 for --help and --version, 2 for an argument that is refused
  std::string out;     // for standard output
  std::string err;     // for standard error
};

// The arguments after the program's name.
CommandLine ReadCommandLine(std::span<const char* const> arguments);
// The text of --help.
std::string UsageText();
// The text of --version: "velmorant " and the version.
std::string VersionText();

}  // namespace velmorant
