#pragma once
// The operating system's services that every dialog works through: the console (screen,
// keyboard, speaker), the file calls, the drive letters, the calendar and the printer.

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/printer.h"

namespace velmorant {

struct Platform {
  Console& console;
  FileSystem& files;
  Drives& drives;
  Clock& clock;
  Printer& printer;

  TextScreen& Screen() { return console.Screen(); }
};

}  // namespace velmorant
