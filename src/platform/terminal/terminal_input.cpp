#include <curses.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

#include "platform/codeset.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal/terminal_signals.h"

// Key reading: bytes from the terminal through curses into the key decoder, with the time each
// unfinished key may take, resizes and being continued after a stop in between.

namespace velmorant {

int EscapeDelay(const char* value) {
  constexpr int kDefault = 25;
  constexpr int kLongest = 10000;
  if (value == nullptr || *value == '\0') return kDefault;
  int delay = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kDefault;
    delay = delay * 10 + (*c - '0');
    if (delay > kLongest) return kLongest;
  }
  return delay;
}
void TerminalConsole::WaitForLargeEnough() {
  while (TooSmall()) {
    DrawNotice();
    TerminalInput input;
    const Read r = ReadInput(-1, input);
    if (r == Read::kContinued) {
      Resume();
    } else if (r == Read::kInput) {
      // Escape quits; every other key typed meanwhile is dropped.
      Decode(input);
      for (const Key& key : keys_) {
        if (key == Key::Char(27)) throw InputEnded();
      }
      keys_.clear();
    }
  }
}

void TerminalConsole::Resume() {
  // Stopped, the terminal was given back (or taken by the shell, which put it into its own
  // mode): take it again as it was set up, with the alternate screen, the keypad and
  // bracketed paste, and show the cursor as the model wants it.
  reset_prog_mode();
  const char* enter = tigetstr(const_cast<char*>("smcup"));
  if (enter != nullptr && enter != reinterpret_cast<const char*>(-1)) Send(enter);
  Send(terminal::kPasteOn);
  if (curs_set(1) != ERR) cursorShown_ = 1;
}

bool TerminalConsole::TakeContinued() {
  return ownSignals_ && terminal::TakeContinued();
}

TerminalConsole::Read TerminalConsole::ReadInput(int milliseconds, TerminalInput& input) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  wtimeout(stdscr, 0);
  while (true) {
    if (TakeContinued()) return Read::kContinued;
    // Curses reads what is waiting (in keypad mode it waits the escape delay for the rest of
    // a key the terminal description knows).
    const int value = wgetch(stdscr);
    if (value == KEY_RESIZE) return Read::kResize;
    if (value != ERR) {
      readErrors_ = 0;
      input = value >= KEY_MIN ? TerminalInput::KeyCode(value)
                               : TerminalInput::Byte(static_cast<std::uint8_t>(value));
      return Read::kInput;
    }
    // Nothing is waiting: wait for the terminal, or for the program to be continued.
    int wait = -1;
    if (milliseconds >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Read::kTimeout;
      wait = static_cast<int>(left);
    }
    const int wake = ownSignals_ ? terminal::ContinuedFd() : -1;
    struct pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, wake >= 0 ? 2 : 1, wait);
    if (n < 0 && errno != EINTR) throw InputEnded();
    if (n == 0) return Read::kTimeout;
    // Input that curses then cannot read, a hang-up or an error, means the terminal has gone.
    if (n > 0 && fds[0].revents != 0 && ++readErrors_ > 3) throw InputEnded();
  }
}

int TerminalConsole::WaitFor(KeyDecoder::Waiting waiting) const {
  const int pasteWait = escapeDelay_ > kPasteGap ? escapeDelay_ : kPasteGap;
  // Inside a paste the rest of its end marker (or of anything else) may come slowly over a
  // slow link: it is awaited as long as bytes keep coming, each within the paste's gap.
  if (decoder_.Pasting() && waiting != KeyDecoder::Waiting::kNothing) return pasteWait;
  switch (waiting) {
    case KeyDecoder::Waiting::kEscape:
      return 0;  // curses has waited the escape delay for what follows an Escape
    case KeyDecoder::Waiting::kCharacter:
    case KeyDecoder::Waiting::kSequence:
      return escapeDelay_;
    case KeyDecoder::Waiting::kPaste:
      return pasteWait;
    case KeyDecoder::Waiting::kNothing:
      break;
  }
  return 0;
}

std::vector<Key> TerminalConsole::Feed(TerminalInput input) {
  if (inputCodeset_ && input.kind == TerminalInput::Kind::kByte) {
    const std::optional<char32_t> character =
        inputCodeset_->ReadByte(static_cast<std::uint8_t>(input.value));
    if (!character) return {};
    input = TerminalInput::Character(*character);
  }
  return decoder_.Feed(input);
}

void TerminalConsole::Decode(TerminalInput input) {
  auto take = [this](std::vector<Key> keys) {
    for (Key& key : keys) keys_.push_back(std::move(key));
  };
  take(Feed(input));
  // The rest of a character, an escape sequence or a paste comes together with its start; what
  // does not come within its time ends without it. A resize or being continued ends nothing
  // inside a paste: the paste lasts until its end marker (or its gap or limit).
  while (decoder_.Pending()) {
    TerminalInput more;
    const Read r = ReadInput(WaitFor(decoder_.WaitingFor()), more);
    if (r == Read::kInput) {
      take(Feed(more));
      continue;
    }
    if (r == Read::kTimeout || !decoder_.Pasting()) take(decoder_.Flush());
    if (r == Read::kContinued) Resume();
    if (r != Read::kTimeout) Repaint();
  }
}

std::optional<Key> TerminalConsole::DecodeKey(int milliseconds, bool acceptPaste) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  while (true) {
    // A key read waits while the window is too small (a check for a waiting key does not).
    if (milliseconds != 0 && TooSmall()) {
      WaitForLargeEnough();
      Repaint();
    }
    while (!keys_.empty()) {
      Key key = std::move(keys_.front());
      keys_.pop_front();
      if (!key.paste || acceptPaste) return key;
    }
    int wait = -1;
    if (milliseconds >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    TerminalInput input;
    const Read r = ReadInput(wait, input);
    if (r == Read::kInput) {
      Decode(input);
    } else if (r == Read::kTimeout) {
      if (wait >= 0) return std::nullopt;
    } else {
      if (r == Read::kContinued) Resume();
      Repaint();
    }
  }
}

Key TerminalConsole::NextKey() {
  if (closed_) throw InputEnded();
  Present();
  return *DecodeKey(-1, false);
}

Key TerminalConsole::NextKeyOrPaste() {
  if (closed_) throw InputEnded();
  Present();
  return *DecodeKey(-1, true);
}

std::optional<Key> TerminalConsole::WaitKey(int milliseconds) {
  if (closed_) throw InputEnded();
  Present();
  return DecodeKey(milliseconds < 0 ? 0 : milliseconds, false);
}

std::optional<Key> TerminalConsole::PollKey() {
  if (closed_) return std::nullopt;
  return DecodeKey(0, false);
}

}  // namespace velmorant
