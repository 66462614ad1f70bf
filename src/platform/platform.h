#pragma once
// The operating system's services that every dialog works through: the console (screen,
// keyboard, speaker), the file calls, the drive letters, the calendar and the printer.

#include "platform/console.h"

namespace velmorant {

// Only the routines that use a service include its header, so a change to one of them
// rebuilds only those.
class FileSystem;
class Drives;
class Clock;
class Printer;

struct Platform {
  Console& console;
  FileSystem& files;
  Drives& drives;
  Clock& clock;
  Printer& printer;

  TextScreen& Screen() { return console.Screen(); }
};

}  // namespace velmorant
