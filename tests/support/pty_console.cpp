/*
 * Runs a TerminalConsole against a real pseudo-terminal and lets a test play the terminal. The
 * console writes and reads through streams on the slave side, while Output and Send use the master
 * side. WithoutCsi and Count then help to examine what was captured.
 */
#include "support/pty_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace velmorant::testing {

PtyConsole::PtyConsole(const char* terminalType, bool allowUtf8, int rows, int columns,
                       int escapeDelay, MonochromeStyle monochrome) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("openpty");
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Each stream gets its own duplicate, since fclose closes the descriptor beneath it and slave_
  // is closed separately.
  out_ = ::fdopen(::dup(slave_), "w");
  in_ = ::fdopen(::dup(slave_), "r");
  TerminalOptions options;
  options.input = in_;
  options.output = out_;
  options.terminalType = terminalType;
  options.ownSignals = false;
  options.allowUtf8 = allowUtf8;
  options.escapeDelay = escapeDelay;
  options.monochrome = monochrome;
  console = std::make_unique<TerminalConsole>(options);
  started = Output();
}

PtyConsole::~PtyConsole() {
  // The console goes first, while its streams are still open.
  console.reset();
  (void)Output();
  std::fclose(out_);
  std::fclose(in_);
  ::close(slave_);
  ::close(master_);
}

std::string PtyConsole::Output() {
  std::string out;
  char buffer[4096];
  while (true) {
    struct pollfd p {
      master_, POLLIN, 0
    };
    // Silence for 30 ms is taken as the end of the output, so each call waits at least that long
    // unless the read fails.
    if (::poll(&p, 1, 30) <= 0) break;
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

void PtyConsole::Send(const std::string& bytes) {
  ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string WithoutCsi(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\033' && i + 1 < s.size() && s[i + 1] == '[') {
      // Skips to the final byte, in the range 0x40 to 0x7e, which the loop's own step then passes:
      // "a", ESC, "[1mb" gives "ab". A sequence cut off at the end is dropped whole.
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7e)) ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

std::size_t Count(const std::string& s, char c) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

}  // namespace velmorant::testing
