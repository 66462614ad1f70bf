#include "platform/devices/spooler_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/failure.h"

extern char** environ;

namespace velmorant {

namespace {

using Clock = std::chrono::steady_clock;

// How much of lp's error output is kept to tell "no default destination" from other errors.
constexpr std::size_t kDiagnosticLimit = 4096;

class Descriptor {
 public:
  Descriptor() = default;
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Both ends close on exec: the child gets only the ends the spawn actions give it.
void OpenPipe(Descriptor& readEnd, Descriptor& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw Failure(FailureCodeForErrno(errno));
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
}

// SIGPIPE stays blocked while the job is written: lp may end without reading all of it, and
// that must show as its exit status, not end the program. A SIGPIPE raised meanwhile is taken
// before the mask is restored, unless one was already pending when the block began.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeBlock() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipeOnly_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipeOnly_;
  sigset_t previous_;
  bool wasPending_ = false;
};

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up, so the wait does not wake just short of the deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 60000 ? 60000 : static_cast<int>(ms);
}

// The started lp. Until it has been reaped, leaving the scope kills its process group (lp and
// anything it started) and reaps it, so no failure path leaves a process or a zombie behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) KillAndReap();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Whether the child has ended; then `status` is its wait status.
  bool Ended(int& status) {
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_ || r < 0) {
      if (r < 0) status = -1;
      pid_ = -1;
      return true;
    }
    return false;
  }
  // Waits until the child has ended, at most until the deadline; false when it has not ended
  // by then. The wait sleeps on a process descriptor of the child, which becomes readable when
  // it ends; a kernel without them gets a wait that checks at growing intervals.
  bool EndsBy(Clock::time_point deadline, int& status) {
    Descriptor ended;
    ended.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    auto interval = std::chrono::milliseconds(1);
    while (!Ended(status)) {
      const int wait = MillisecondsLeft(deadline);
      if (wait == 0) return false;
      if (ended.IsOpen()) {
        pollfd fd{ended.Get(), POLLIN, 0};
        if (::poll(&fd, 1, wait) < 0 && errno != EINTR) ended.Close();
      } else {
        std::this_thread::sleep_for(std::min(interval, std::chrono::milliseconds(wait)));
        interval = std::min(interval * 2, std::chrono::milliseconds(50));
      }
    }
    return true;
  }
  void KillAndReap() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// lp's environment: the program's own, with lp's messages in the C locale so that its
// diagnostics can be recognised whatever language the user reads.
std::vector<std::string> LpEnvironment() {
  std::vector<std::string> env;
  std::string allLocale;
  bool hasCtype = false;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (StartsWith(entry, "LC_ALL=")) {
      allLocale = std::string(entry.substr(7));
      continue;
    }
    if (StartsWith(entry, "LC_MESSAGES=") || StartsWith(entry, "LANGUAGE=")) continue;
    if (StartsWith(entry, "LC_CTYPE=")) hasCtype = true;
    env.emplace_back(entry);
  }
  // LC_ALL also chose the character type; keep that choice without its hold on the messages.
  if (!allLocale.empty() && !hasCtype) env.push_back("LC_CTYPE=" + allLocale);
  env.emplace_back("LC_MESSAGES=C");
  return env;
}

bool MentionsNoDefaultDestination(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("no default destination") != std::string::npos;
}

pid_t SpawnLp(const std::string& lpPath, int stdinFd, int stderrFd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  // lp's request id must not reach the terminal the program draws on.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  // A process group of its own, so a time-out ends lp together with whatever it started, and
  // the signal dispositions and mask of a freshly started program.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);

  std::vector<std::string> env = LpEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // A fixed argument list and no shell: nothing in a job can become part of the command.
  char lpName[] = "lp";
  char* argv[] = {lpName, nullptr};

  pid_t pid = -1;
  const int error = posix_spawn(&pid, lpPath.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw Failure(code::kDeviceUnavailable);
  return pid;
}

// Writes the job to lp's input and collects lp's error output until lp has closed it (the
// input is closed once the whole job is in, or when lp stops reading). Raises 24 when the
// deadline passes first.
std::string WriteJob(const std::string& job, Descriptor& jobWrite, Descriptor& errorRead,
                     Clock::time_point deadline) {
  SigpipeBlock sigpipeBlocked;
  std::string diagnostic;
  std::size_t written = 0;
  if (job.empty()) jobWrite.Close();
  while (jobWrite.IsOpen() || errorRead.IsOpen()) {
    pollfd fds[2];
    nfds_t count = 0;
    int jobSlot = -1, errorSlot = -1;
    if (jobWrite.IsOpen()) {
      jobSlot = static_cast<int>(count);
      fds[count++] = pollfd{jobWrite.Get(), POLLOUT, 0};
    }
    if (errorRead.IsOpen()) {
      errorSlot = static_cast<int>(count);
      fds[count++] = pollfd{errorRead.Get(), POLLIN, 0};
    }
    const int wait = MillisecondsLeft(deadline);
    if (wait == 0) throw Failure(code::kDeviceTimeout);
    const int ready = ::poll(fds, count, wait);
    if (ready < 0 && errno != EINTR) throw Failure(code::kDeviceIo);
    if (ready <= 0) continue;
    if (jobSlot >= 0 && fds[jobSlot].revents != 0) {
      const ssize_t n = ::write(jobWrite.Get(), job.data() + written, job.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        if (written == job.size()) jobWrite.Close();
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // lp closed its input (EPIPE) or the pipe failed: its exit status tells the rest.
        jobWrite.Close();
      }
    }
    if (errorSlot >= 0 && fds[errorSlot].revents != 0) {
      char buffer[1024];
      const ssize_t n = ::read(errorRead.Get(), buffer, sizeof buffer);
      if (n > 0) {
        const std::size_t room = kDiagnosticLimit - diagnostic.size();
        diagnostic.append(buffer, std::min(room, static_cast<std::size_t>(n)));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        errorRead.Close();
      }
    }
  }
  return diagnostic;
}

}  // namespace

std::string FindOnSearchPath(const std::string& command, const std::string& searchPath) {
  std::string_view rest(searchPath);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += command;
      struct stat info;
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

void SpoolerPrinter::Print(const std::string& job) {
  std::string searchPath;
  if (searchPath_) {
    searchPath = *searchPath_;
  } else if (const char* path = std::getenv("PATH")) {
    searchPath = path;
  } else {
    searchPath = "/usr/bin:/bin";
  }
  const std::string lpPath = FindOnSearchPath("lp", searchPath);
  if (lpPath.empty()) throw Failure(code::kDeviceUnavailable);

  Descriptor jobRead, jobWrite, errorRead, errorWrite;
  OpenPipe(jobRead, jobWrite);
  OpenPipe(errorRead, errorWrite);
  if (::fcntl(jobWrite.Get(), F_SETFL, O_NONBLOCK) != 0) throw Failure(code::kDeviceIo);

  const Clock::time_point deadline = Clock::now() + timeout_;
  Child lp(SpawnLp(lpPath, jobRead.Get(), errorWrite.Get()));
  jobRead.Close();
  errorWrite.Close();

  const std::string diagnostic = WriteJob(job, jobWrite, errorRead, deadline);
  int status = 0;
  if (!lp.EndsBy(deadline, status)) throw Failure(code::kDeviceTimeout);  // ~Child ends lp
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (MentionsNoDefaultDestination(diagnostic)) throw Failure(code::kDeviceUnavailable);
  throw Failure(code::kDeviceFault);
}

}  // namespace velmorant
