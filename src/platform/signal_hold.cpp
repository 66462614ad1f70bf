#include "platform/signal_hold.h"

#include <initializer_list>

namespace velmorant {

SignalHold::SignalHold() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&ending, signalNumber);
  sigprocmask(SIG_BLOCK, &ending, &previous_);
}

SignalHold::~SignalHold() {
  // A signal that came meanwhile is delivered here, before this returns.
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace velmorant
