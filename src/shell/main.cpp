/*
 * Creates the platform services and the program state, ties them together by reference and runs
 * the program until the user leaves or the input ends.
 */
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/spooler_printer.h"
#include "platform/terminal_console.h"
#include "shell/run.h"

int main() {
  using namespace velmorant;
  PosixFileSystem files;
  Drives drives(files);
  SystemClock clock;
  SpoolerPrinter printer;
  ProgramState state;
  TerminalConsole console;
  Program program{console, files, drives, clock, printer, state};
  try {
    RunProgram(program);
  } catch (const InputEnded&) {
  }
  return 0;
}
