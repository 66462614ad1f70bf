#pragma once
// What every operation of the program works with: the platform's services and the one
// program state, passed by reference. The screen routines below this layer take the
// Platform part only.

#include "platform/platform.h"
#include "store/memo_tables.h"

namespace velmorant {

struct Program : Platform {
  Program(Console& console_, FileSystem& files_, Drives& drives_, Clock& clock_, Printer& printer_,
          ProgramState& state_)
      : Platform{console_, files_, drives_, clock_, printer_}, state(state_) {}

  ProgramState& state;
};

}  // namespace velmorant
