/*
 * Serves key reads from a queue and logs pauses instead of sleeping. NextKey and NextKeyOrPaste
 * share NextScripted, which takes keys whether or not they are marked typed ahead; WaitKey and
 * PollKey take only marked ones. The hooks run inside these calls, so a test can change the queue
 * just before a key is looked up.
 */
#include "platform/virtual_console.h"

#include <map>

namespace velmorant {

void VirtualConsole::PushKey(Key key, bool typedAhead) {
  keys_.push_back({key, typedAhead});
}

void VirtualConsole::Type(const std::vector<std::string>& keys) {
  static const std::map<std::string, Key> named = {
      {"RET", Key::Char(13)},
      {"ESC", Key::Char(27)},
      {"BS", Key::Char(8)},
      {"TAB", Key::Char(9)},
      {"UP", Key::Extended(scan::kUp)},
      {"DN", Key::Extended(scan::kDown)},
      {"PGUP", Key::Extended(scan::kPageUp)},
      {"PGDN", Key::Extended(scan::kPageDown)},
      {"LEFT", Key::Extended(scan::kLeft)},
      {"RIGHT", Key::Extended(scan::kRight)},
      {"HOME", Key::Extended(scan::kHome)},
      {"END", Key::Extended(scan::kEnd)},
      {"INS", Key::Extended(scan::kInsert)},
      {"DEL", Key::Extended(scan::kDelete)},
  };
  // Keys pushed here are not typed ahead, so a pause never takes them. "F10" becomes scan::kF1 +
  // 10 - 1; a lone "F" or "FOO" is typed as characters.
  for (const std::string& k : keys) {
    if (auto it = named.find(k); it != named.end()) {
      PushKey(it->second);
    } else if (k.size() >= 2 && k[0] == 'F' &&
               k.find_first_not_of("0123456789", 1) == std::string::npos) {
      PushKey(Key::Extended(static_cast<std::uint8_t>(scan::kF1 + std::stoi(k.substr(1)) - 1)));
    } else {
      for (char c : k) PushKey(Key::Char(static_cast<std::uint8_t>(c)));
    }
  }
}

Key VirtualConsole::NextScripted(bool acceptPaste) {
  // The snapshot shows what beforeKey left on the screen, and it is kept even when the read then
  // ends in InputEnded.
  Present();
  if (beforeKey) beforeKey();
  if (keepSnapshots) snapshots.push_back(screen_);
  while (!keys_.empty() && keys_.front().key.paste && !acceptPaste) keys_.pop_front();
  if (keys_.empty() && whenScriptEnds) whenScriptEnds();
  if (keys_.empty()) throw InputEnded();
  Key key = keys_.front().key;
  keys_.pop_front();
  return key;
}

Key VirtualConsole::NextKey() {
  return NextScripted(false);
}

Key VirtualConsole::NextKeyOrPaste() {
  return NextScripted(true);
}

std::optional<Key> VirtualConsole::WaitKey(int milliseconds) {
  Present();
  if (atPause) atPause();
  // The pause is logged even if a key is waiting; a typed-ahead key pushed by atPause can be the
  // one returned.
  sounds_.push_back(SoundEvent::Pause(milliseconds));
  return PollKey();
}

std::optional<Key> VirtualConsole::PollKey() {
  while (!keys_.empty() && keys_.front().typedAhead && keys_.front().key.paste) keys_.pop_front();
  // An ordinary key at the front hides typed-ahead keys behind it, which keeps the script in
  // order.
  if (keys_.empty() || !keys_.front().typedAhead) return std::nullopt;
  Key key = keys_.front().key;
  keys_.pop_front();
  return key;
}

}  // namespace velmorant
