#include "platform/signal_hold.h"

#include <initializer_list>

namespace velmorant {

SignalHold::SignalHold() {
  sigset_t held;
  sigfillset(&held);
  // A fault arrives at the instruction that caused it and cannot wait; stopping, continuing,
  // a resized window and an ended child are left to their handlers.
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGTSTP,
                           SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGCHLD, SIGURG})
    sigdelset(&held, signalNumber);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalHold::~SignalHold() {
  // A signal that came meanwhile is delivered here, before this returns.
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace velmorant
