// The program: the platform on the real terminal, one run, the terminal given back.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>

#include "app/command_line.h"
#include "app/run.h"
#include "platform/codeset.h"
#include "platform/devices/clock.h"
#include "platform/devices/spooler_printer.h"
#include "platform/failure.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/terminal/terminal_check.h"
#include "platform/terminal/terminal_console.h"
#include "shell/palette.h"
#include "store/journal/journal.h"
#include "store/program.h"

int main(int argc, char** argv) {
  using namespace velmorant;
  // The command line comes first: --help, --version and a refused argument end here, before
  // the terminal or any file is touched (so `velmorant --help >file` works).
  const CommandLine line =
      ReadCommandLine(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
  if (line.script) {
    // A command for scripts: no terminal, no journal, no file written. Its answers are
    // buffered by stdio and checked once at the end.
    PosixFileSystem files;
    Drives drives(files);
    Codeset codeset(EnvironmentCodeset());
    const ScriptStreams streams{
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); },
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }};
    // The journal's folder, for `history`, which only reads it.
    bool exact = true;
    const std::string journalFolder = codeset.ToCp850(
        JournalLocation(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")), '?', &exact);
    int status = 2;
    try {
      status =
          RunScriptCommand(files, drives, codeset, std::span<const char* const>(argv + 1, argc - 1),
                           streams, exact ? journalFolder : std::string());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmorant: %s\n", e.what());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      std::fprintf(stderr, "velmorant: cannot write to standard output: %s\n",
                   std::strerror(errno));
      return 2;
    }
    return status;
  }
  if (!line.run) {
    std::fputs(line.err.c_str(), stderr);
    std::fputs(line.out.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      std::fprintf(stderr, "velmorant: cannot write to standard output: %s\n",
                   std::strerror(errno));
      return 1;
    }
    return line.exitStatus;
  }
  // The program is a dialogue on a terminal: without one it stops before it creates a file or
  // sends the terminal anything.
  if (!StandardStreamsAreTerminals()) {
    std::fputs("velmorant: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  // A file-size limit makes the write fail (and the program show the error screen) instead of
  // ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    PosixFileSystem files;
    Drives drives(files);
    SystemClock clock;
    SpoolerPrinter printer;
    ProgramState state;
    // The only place the program writes outside the files the user names. The environment
    // holds the system's bytes; the file layer takes names as code-page-850 text. A folder
    // whose name has no such form gets no journal.
    bool exact = true;
    const std::string folder =
        Codeset(EnvironmentCodeset())
            .ToCp850(JournalLocation(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")), '?',
                     &exact);
    if (exact) state.journal.directory = folder;
    TerminalOptions options;
    options.monochrome = MonochromeStyleOf;
    TerminalConsole console(options);
    Program program{console, files, drives, clock, printer, state};
    try {
      RunProgram(program);
    } catch (const InputEnded&) {
      // The terminal went away: nothing is left to show.
      console.Close(false);
      return 0;
    }
    // The exit text stays on the terminal's normal screen, the shell's prompt below it.
    console.Close(true);
    return 0;
  } catch (const Failure& failure) {
    // The console was closed while the failure unwound to here.
    std::fprintf(stderr, "velmorant: failure %d in line %d: %s\n", failure.Code(),
                 failure.Location(), failure.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmorant: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "velmorant: unexpected failure\n");
  }
  return 1;
}
