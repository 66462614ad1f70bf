#pragma once
// Holds back the signals that end the program from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT)
// while a change is being written: one that arrives meanwhile stays pending and is delivered
// when the hold ends, so it ends the program (terminal restored by its handler) only after the
// change is written whole. Crashes and SIGKILL are not held; the journal's recovery at the
// next start is there for them.

#include <signal.h>

namespace velmorant {

class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace velmorant
