#pragma once
// The copy buffer and the sound transfers of the function line, and the buffer lock.

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file.h"

namespace velmorant {

struct Program;
class Change;

void CopySound(Program& p);          // 3: fill the buffer from the sound at the cursor
void InsertSound(Program& p);        // 4: write the buffer over the sound at the cursor
void SwapSound(Program& p);          // 5: exchange the cursor's sound with the buffer's origin
void ClearSound(Program& p);         // 6: write the clear template over the sound at the cursor
void ToggleBufferLock(Program& p);   // L
void RefreshCopyBuffer(Program& p);  // re-read the buffer from its origin while locked

// The name a cleared sound gets.
inline constexpr std::string_view kClearedName = "   * CLEAR *    ";
// Shows a progress text and puts it on the terminal at once, so that it stands there while
// the file work runs.
void ShowProgress(Program& p, std::string_view text);

// The memory files a swap (of a sound or of a bank) writes: the cursor's file and the file the
// buffer was taken from, opened once when both are the same file.
class SwapFiles {
 public:
  SwapFiles(Program& p, const std::string& cursorFile, const std::string& originFile);
  File& Cursor() { return cursor_; }
  File& Origin() { return origin_ ? *origin_ : cursor_; }
  struct Indices {
    int cursor;
    int origin;
  };
  // Adds the files to `change`; a single file is added once and serves both places.
  Indices AddTo(Change& change);
  void Close();

 private:
  std::string cursorName_;
  std::string cursorPath_;
  std::string originName_;
  std::string originPath_;
  File cursor_;
  std::optional<File> origin_;
};

}  // namespace velmorant
