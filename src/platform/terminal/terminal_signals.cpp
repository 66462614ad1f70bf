#include "platform/terminal/terminal_signals.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

// term.h defines names of terminal capabilities as macros; none is used below.
#undef lines
#undef columns

namespace velmorant::terminal {

namespace {

// What the signal handlers need to give the terminal back. It is filled in before the handlers
// are installed and read only by async-signal-safe calls, so it lives outside the console.
struct RestoreState {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  struct termios mode {};
  bool haveMode = false;
  char reset[512] = {};
  std::size_t resetLength = 0;
  // Set when the program is continued after a stop; the write end of the pipe wakes a read
  // that waits for the terminal.
  volatile std::sig_atomic_t continued = 0;
  int wake[2] = {-1, -1};
};
RestoreState restoreState;

// What a signal does while the console owns the terminal. Every signal whose default action
// ends the process gives the terminal back and then ends the process as the signal would (so
// the shell sees the signal, and a crash still dumps its core); a stop gives the terminal back
// and stops; continuing wakes the console, which takes the terminal again and repaints.
enum class SignalAction { kNone, kEnd, kCrash, kStop, kContinue };

constexpr struct {
  int number;
  SignalAction action;
} kSignalRules[] = {
    // Requests and limits that end the process.
    {SIGHUP, SignalAction::kEnd},
    {SIGINT, SignalAction::kEnd},
    {SIGQUIT, SignalAction::kEnd},
    {SIGTERM, SignalAction::kEnd},
    {SIGPIPE, SignalAction::kEnd},
    {SIGALRM, SignalAction::kEnd},
    {SIGUSR1, SignalAction::kEnd},
    {SIGUSR2, SignalAction::kEnd},
    {SIGVTALRM, SignalAction::kEnd},
    {SIGPROF, SignalAction::kEnd},
    {SIGIO, SignalAction::kEnd},
    {SIGXCPU, SignalAction::kEnd},
#ifdef SIGPWR
    {SIGPWR, SignalAction::kEnd},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, SignalAction::kEnd},
#endif
    // Faults of the program itself.
    {SIGSEGV, SignalAction::kCrash},
    {SIGBUS, SignalAction::kCrash},
    {SIGFPE, SignalAction::kCrash},
    {SIGILL, SignalAction::kCrash},
    {SIGABRT, SignalAction::kCrash},
    {SIGTRAP, SignalAction::kCrash},
    {SIGSYS, SignalAction::kCrash},
    // Job control.
    {SIGTSTP, SignalAction::kStop},
    {SIGCONT, SignalAction::kContinue},
};
// SIGXFSZ is not among them: the program ignores it, so that a file-size limit makes the write
// fail instead of ending the program.

// The action of every signal number, filled in when the handlers are installed, and what was
// there before.
SignalAction signalActions[NSIG] = {};
struct sigaction previousActions[NSIG];
std::terminate_handler previousTerminate = nullptr;

SignalAction ActionFor(int signalNumber) {
  for (const auto& rule : kSignalRules) {
    if (rule.number == signalNumber) return rule.action;
  }
  // The real-time signals end the process by default too.
  if (signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX) return SignalAction::kEnd;
  return SignalAction::kNone;
}

void SetDefaultAction(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
}

extern "C" void OnSignal(int signalNumber);

void InstallHandler(int signalNumber, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Only continuing restarts what it interrupted: the console's wait for the terminal is woken
  // through the pipe. The others end or stop the process before anything runs on.
  action.sa_flags = signalActions[signalNumber] == SignalAction::kContinue ? SA_RESTART : 0;
  ::sigaction(signalNumber, &action, previous);
}

// The terminal back, then the signal's own action: with the default action in place it is
// raised again, and arrives as soon as the handler returns (it is blocked while the handler
// runs). A fault comes back by itself when the faulting instruction runs again.
void EndAsSignal(int signalNumber) {
  RestoreNow();
  SetDefaultAction(signalNumber);
  ::raise(signalNumber);
}

void WakeAfterContinue();

// The terminal back, stopped as the signal would stop the process, and the handler in place
// again once the process is continued. The kernel does not stop a process whose group has no
// parent in the session to continue it (a program started as the terminal's first process):
// then the stop returns at once, and the console is woken all the same to take the terminal
// back and repaint, as after being continued.
void StopAsSignal(int signalNumber) {
  RestoreNow();
  SetDefaultAction(signalNumber);
  ::raise(signalNumber);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here, if it can
  InstallHandler(signalNumber, nullptr);
  WakeAfterContinue();
}

void WakeAfterContinue() {
  restoreState.continued = 1;
  if (restoreState.wake[1] >= 0) {
    const char byte = 'c';
    (void)!::write(restoreState.wake[1], &byte, 1);
  }
}

extern "C" void OnSignal(int signalNumber) {
  const int savedErrno = errno;
  switch (signalActions[signalNumber]) {
    case SignalAction::kEnd:
    case SignalAction::kCrash:
      EndAsSignal(signalNumber);
      break;
    case SignalAction::kStop:
      StopAsSignal(signalNumber);
      break;
    case SignalAction::kContinue:
      WakeAfterContinue();
      break;
    case SignalAction::kNone:
      break;
  }
  errno = savedErrno;
}

[[noreturn]] void RestoreAndTerminate() {
  RestoreNow();
  std::abort();
}

void AppendText(const char* value) {
  const std::size_t n = std::strlen(value);
  if (restoreState.resetLength + n >= sizeof restoreState.reset) return;
  std::memcpy(restoreState.reset + restoreState.resetLength, value, n);
  restoreState.resetLength += n;
}

void AppendCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  AppendText(value);
}

// The reset sequence: normal attributes, cursor shown, keypad back to normal, out of the
// alternate screen, bracketed paste off. Taken from the terminal description, with the common
// ANSI forms where the description has none.
void PrepareResetSequence() {
  // CAN first: it ends an escape sequence that curses may have been writing when the signal
  // came, so the reset is read as the terminal's commands and not as the rest of that one.
  restoreState.reset[0] = '\030';
  restoreState.resetLength = 1;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  if (restoreState.resetLength == 1) {
    static const char kAnsi[] = "\033[0m\033[?25h\033[?1049l";
    std::memcpy(restoreState.reset + 1, kAnsi, sizeof kAnsi - 1);
    restoreState.resetLength += sizeof kAnsi - 1;
  }
  AppendText(kPasteOff);
}
}  // namespace

void TakeSignals(int fd) {
  restoreState.active = 0;
  restoreState.continued = 0;
  restoreState.fd = fd;
  restoreState.haveMode = ::tcgetattr(fd, &restoreState.mode) == 0;
  if (::pipe2(restoreState.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    restoreState.wake[0] = restoreState.wake[1] = -1;
  }
  for (int n = 1; n < NSIG; ++n) {
    signalActions[n] = ActionFor(n);
    if (signalActions[n] == SignalAction::kNone) continue;
    struct sigaction was {};
    ::sigaction(n, nullptr, &was);
    // A request to end or stop that the program was started with ignored (nohup, a
    // background job) stays ignored.
    const bool request =
        signalActions[n] == SignalAction::kEnd || signalActions[n] == SignalAction::kStop;
    if (request && was.sa_handler == SIG_IGN) {
      signalActions[n] = SignalAction::kNone;
      continue;
    }
    InstallHandler(n, &previousActions[n]);
  }
  previousTerminate = std::set_terminate(RestoreAndTerminate);
}

void ArmRestore() {
  PrepareResetSequence();
  restoreState.active = 1;
}

void GiveBackSignals() {
  restoreState.active = 0;
  for (int n = 1; n < NSIG; ++n) {
    if (signalActions[n] == SignalAction::kNone) continue;
    ::sigaction(n, &previousActions[n], nullptr);
    signalActions[n] = SignalAction::kNone;
  }
  std::set_terminate(previousTerminate);
  for (int& fd : restoreState.wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void WriteAll(int fd, const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

void RestoreNow() {
  if (!restoreState.active) return;
  WriteAll(restoreState.fd, restoreState.reset, restoreState.resetLength);
  if (restoreState.haveMode) ::tcsetattr(restoreState.fd, TCSADRAIN, &restoreState.mode);
}

bool TakeContinued() {
  if (!restoreState.continued) return false;
  restoreState.continued = 0;
  char drained[16];
  while (restoreState.wake[0] >= 0 && ::read(restoreState.wake[0], drained, sizeof drained) > 0) {
  }
  return true;
}

int ContinuedFd() {
  return restoreState.wake[0];
}

}  // namespace velmorant::terminal
