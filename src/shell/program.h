#pragma once
// What every operation of the program works with: the platform's services and the one
// program state, passed by reference.

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "store/memo_tables.h"

namespace velmorant {

struct Program {
  Console& console;
  FileSystem& files;
  Drives& drives;
  Clock& clock;
  Printer& printer;
  ProgramState& state;

  TextScreen& Screen() { return console.Screen(); }
};

}  // namespace velmorant
