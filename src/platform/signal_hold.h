#pragma once
// Holds back the signals that end the program from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// and the others whose default action ends the process: SIGUSR1, SIGALRM, ...) while a change
// is being written: one that arrives meanwhile stays pending and is delivered when the hold
// ends, so it ends the program (terminal restored, as the console's handlers do) only after
// the change is written whole. Faults of the program itself and job control are not held,
// and SIGKILL cannot be: the journal's recovery at the next start is there for a kill.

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
