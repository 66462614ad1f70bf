#pragma once
// A console held in memory for the tests and tools: keys come from a script, and every beep,
// tone and pause is recorded. When the script runs out, reading a key raises InputEnded.
// Observers can look at the screen at every key and every pause, replace the rest of the
// script while the program runs, and feed new keys when the script runs out.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace velmorant {

struct SoundEvent {
  enum class Kind { kBeep, kTone, kPause };
  Kind kind = Kind::kBeep;
  int frequency = 0;     // tones
  int ticks = 0;         // tones
  int milliseconds = 0;  // pauses
  bool operator==(const SoundEvent&) const = default;
  static SoundEvent Beep() { return {Kind::kBeep, 0, 0, 0}; }
  static SoundEvent Tone(int f, int n = 1) { return {Kind::kTone, f, n, 0}; }
  static SoundEvent Pause(int ms) { return {Kind::kPause, 0, 0, ms}; }
};

class VirtualConsole : public Console {
 public:
  // A key read by NextKey. A key pushed with `typedAhead` is already waiting, so a pause or a
  // check for a waiting key takes it too; other keys are only taken by NextKey. A paste key
  // (Key::Paste) is taken by NextKeyOrPaste; every other read drops it, as a terminal does.
  void PushKey(Key key, bool typedAhead = false);
  // Pushes keys named as the tests name them: "RET", "ESC", "UP", "DN", "PGUP", "PGDN",
  // "F1"-"F10", "LEFT", "RIGHT", "HOME", "END", "INS", "DEL", "BS", "TAB", or any other text,
  // which is typed character by character.
  void Type(const std::vector<std::string>& keys);
  std::size_t PendingKeys() const { return keys_.size(); }
  // Drops the keys not read yet.
  void ClearKeys() { keys_.clear(); }

  void Present() override { ++frames_; }
  Key NextKey() override;
  Key NextKeyOrPaste() override;
  std::optional<Key> WaitKey(int milliseconds) override;
  std::optional<Key> PollKey() override;
  void Beep() override { sounds_.push_back(SoundEvent::Beep()); }
  void Tone(int frequency, int ticks) override {
    sounds_.push_back(SoundEvent::Tone(frequency, ticks));
  }

  const std::vector<SoundEvent>& Sounds() const { return sounds_; }
  void ClearSounds() { sounds_.clear(); }
  int Frames() const { return frames_; }
  // Called with the screen each time a key is read (tests look at intermediate screens).
  std::vector<TextScreen> snapshots;
  bool keepSnapshots = false;
  // Called each time the program waits for a key, before the screen is kept and the key taken.
  std::function<void()> beforeKey;
  // Called when NextKey finds the script empty; it may push more keys (none ends the input).
  std::function<void()> whenScriptEnds;
  // Called at each pause (WaitKey), before the pause is recorded.
  std::function<void()> atPause;

 private:
  Key NextScripted(bool acceptPaste);
  struct Scripted {
    Key key;
    bool typedAhead;
  };
  std::deque<Scripted> keys_;
  std::vector<SoundEvent> sounds_;
  int frames_ = 0;
};

}  // namespace velmorant
