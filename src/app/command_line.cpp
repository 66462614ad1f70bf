#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#ifndef VELMORANT_VERSION
#error "VELMORANT_VERSION (the project's version) is defined by the build"
#endif

namespace velmorant {

namespace {

// An argument as the error message quotes it: control bytes are written as \xHH, so that an
// argument cannot send the terminal a control sequence.
std::string Quoted(std::string_view argument) {
  std::string text;
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

std::string UsageText() {
  return "Usage: velmorant [--help | --version]\n"
         "\n"
         "Velmorant manages sound memory files (*.tm: 2 users x 16 banks x 8 sounds of\n"
         "713-byte records) on a full-screen terminal of at least 80 x 25 characters.\n"
         "It takes no arguments: start it in the directory that holds your memory files;\n"
         "it works in the current directory (and on the drives A: and B:, the removable\n"
         "media mounted under /media/USER or /run/media/USER).\n"
         "\n"
         "In the edit screen F1 lists every key; Ctrl-Z undoes the last change, Ctrl-Y\n"
         "redoes it. Changes are journalled in $XDG_STATE_HOME/velmorant/journal\n"
         "(~/.local/state/velmorant/journal when XDG_STATE_HOME is not set).\n"
         "\n"
         "Environment: ESCDELAY is how many milliseconds the Escape key waits for the rest\n"
         "of a key sequence (default 25).\n"
         "\n"
         "  -h, --help     show this text and end\n"
         "      --version  show the version and end\n"
         "\n"
         "See velmorant(1).\n";
}

std::string VersionText() {
  return "velmorant " VELMORANT_VERSION "\n";
}

CommandLine ReadCommandLine(std::span<const char* const> arguments) {
  // Every argument must be known; then the first of them decides.
  for (const char* argument : arguments) {
    const std::string_view a(argument);
    if (a != "--help" && a != "-h" && a != "--version") {
      return {false, 2, "", "velmorant: unknown argument '" + Quoted(a) + "' (try --help)\n"};
    }
  }
  if (arguments.empty()) return {};
  if (std::string_view(arguments.front()) == "--version") return {false, 0, VersionText(), ""};
  return {false, 0, UsageText(), ""};
}

}  // namespace velmorant
