#pragma once
// The command line. Without arguments the program runs on the terminal; --help (-h) and
// --version (-V) print a text and end, anything else is refused. A first argument that names a
// command for scripts (list, find, same, dups, diff, history) runs that command instead: it only
// reads, needs no terminal, writes its answers one a line with tab-separated fields in the locale's
// codeset and its messages on standard error, and ends with 0 when it found something, 1 when
// it found nothing and 2 on an error. All of this is decided before anything else happens, so
// none of it touches the terminal, the journal or creates a file.

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace velmorant {

class Codeset;
class Drives;
class FileSystem;

struct CommandLine {
  bool run = true;      // false: end at once with `exitStatus`
  bool script = false;  // a command for scripts: RunScriptCommand with the arguments
  int exitStatus = 0;   // 0 for --help and --version, 2 for an argument that is refused
  std::string out;      // for standard output
  std::string err;      // for standard error
};

// The arguments after the program's name.
CommandLine ReadCommandLine(std::span<const char* const> arguments);
// The text of --help.
std::string UsageText();
// The text of --version: "velmorant " and the version.
std::string VersionText();

// Where a command for scripts writes: its answers and its messages, each a piece of text in the
// locale's codeset.
struct ScriptStreams {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

// Runs the command for scripts that the arguments (after the program's name) name, with the
// system's arguments in `codeset`, and returns its exit status. Drive letters in names and the
// drives a collection scan visits are those of `drives`.
// `history` reads the journal in `journalDirectory` (code-page-850 text; empty: none).
int RunScriptCommand(FileSystem& fs, const Drives& drives, Codeset& codeset,
                     std::span<const char* const> arguments, const ScriptStreams& streams,
                     const std::string& journalDirectory = {});

// A code-page-850 text as one field of an answer line in the codeset: every control byte (and
// so every tab and line end) and every character without a form in the codeset becomes '?'.
// Without a codeset (the C locale) only printable ASCII passes.
std::string FieldText(Codeset& codeset, std::string_view cp850);

}  // namespace velmorant
