#pragma once
// The real binary run from a test, as a script runs it: in a scratch working directory with a
// home and a state directory of its own, its standard input /dev/null, its standard output
// and error taken from files.

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_program.h"

namespace velmorant::testing {

// A scratch directory with an empty working directory, home and state directory for the run.
struct Scratch {
  TestProgram base;
  std::filesystem::path work = base.Dir() / "work";
  std::filesystem::path home = base.Dir() / "home";
  std::filesystem::path state = base.Dir() / "state";
  std::filesystem::path streams = base.Dir() / "streams";
  Scratch() {
    for (const std::filesystem::path& d : {work, home, state, streams})
      std::filesystem::create_directory(d);
  }
  bool LeftEmpty() const {
    return std::filesystem::is_empty(work) && std::filesystem::is_empty(home) &&
           std::filesystem::is_empty(state);
  }
};

struct Outcome {
  int exitStatus = -1;  // -1: did not exit normally
  std::string out;
  std::string err;
};

// Runs the program in the scratch working directory with the arguments; standard input is
// /dev/null, standard output and error go to files (or standard output to `stdoutPath`).
// `environment` adds to or replaces the variables of the run; `asNobody` runs it as user and
// group 65534.
inline Outcome RunProgram(const Scratch& s, const std::vector<std::string>& arguments,
                          const std::string& stdoutPath = "",
                          const std::vector<std::string>& environment = {}, bool asNobody = false) {
  const std::filesystem::path out =
      stdoutPath.empty() ? s.streams / "out" : std::filesystem::path(stdoutPath);
  const std::filesystem::path err = s.streams / "err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string binary = std::string(VELMORANT_BINARY);
    argv.push_back(binary.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string home = "HOME=" + s.home.string();
    const std::string state = "XDG_STATE_HOME=" + s.state.string();
    std::vector<std::string> variables = {home, state, "TERM=xterm-256color", "LANG=C.UTF-8",
                                          "PATH=/usr/bin:/bin"};
    // A sanitizer build keeps its options (the suppressions of known leaks of the C library),
    // and says nothing about them on standard error.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* value = std::getenv(name);
      if (!value) continue;
      const bool leaks = std::string_view(name) == "LSAN_OPTIONS";
      variables.push_back(std::string(name) + "=" + value + (leaks ? ":print_suppressions=0" : ""));
    }
    for (const std::string& v : environment) {
      const std::string name = v.substr(0, v.find('=') + 1);
      std::erase_if(variables, [&](const std::string& old) { return old.starts_with(name); });
      variables.push_back(v);
    }
    std::vector<const char*> env;
    for (const std::string& v : variables) env.push_back(v.c_str());
    env.push_back(nullptr);
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The binary is opened before the user changes, so that it runs as another user also from a
    // checkout in a folder that only root may enter.
    const int self = ::open(binary.c_str(), O_RDONLY | O_CLOEXEC);
    if (self < 0 || in < 0 || o < 0 || e < 0 || ::chdir(s.work.c_str()) != 0) ::_exit(126);
    if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::fexecve(self, argv.data(), const_cast<char* const*>(env.data()));
    ::_exit(127);
  }
  Outcome result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (stdoutPath.empty()) result.out = TestProgram::ReadText(out);
  result.err = TestProgram::ReadText(err);
  return result;
}

}  // namespace velmorant::testing
