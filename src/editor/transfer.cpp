#include "editor/transfer.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/memory_file.h"
#include "store/open_file.h"
#include "store/program.h"

namespace velmorant {

namespace {

constexpr std::string_view kClearedName = "   * CLEAR *    ";

// Whether memo, user, bank and sound address one sound record of a memo. Only such a place is
// ever turned into a table index or a file position; everything else is left alone.
bool AddressesSound(int memo, int user, int bank, int sound) {
  return memo >= 0 && memo <= kMaxMemos && ValidSound(user, bank, sound);
}

bool CursorAddressesSound(const EditorState& e) {
  return AddressesSound(e.memo, e.user, e.bank, e.sound);
}

bool OriginAddressesSound(const CopyBuffer& b) {
  return AddressesSound(b.originMemo, b.originUser, b.originBank, b.originSound);
}

Memo& MemoAt(Program& p, int memo) {
  return p.state.memoTable.memos[static_cast<std::size_t>(memo)];
}

std::string& NameEntry(Program& p, int memo, int user, int bank, int sound) {
  return MemoAt(p, memo).soundNames[static_cast<std::size_t>(SoundIndex(user, bank, sound))];
}

std::string& CursorNameEntry(Program& p) {
  const EditorState& e = p.state.editor;
  return NameEntry(p, e.memo, e.user, e.bank, e.sound);
}

// Shows a progress text and puts it on the terminal at once, so that it stands there while
// the file work runs.
void ShowProgress(Program& p, std::string_view text) {
  MessageLine(p, text);
  p.console.Present();
}

// Reads the buffer's record from its origin file. The record goes first, so a read that fails
// leaves a buffer that holds no record rather than the bytes of another sound.
void ReadBufferRecord(Program& p) {
  CopyBuffer& b = p.state.copyBuffer;
  b.data.reset();
  File file = OpenForBytes(p, b.originFile);
  b.data = ReadRecord(file, b.originUser, b.originBank, b.originSound);
  file.Close();
}

// Re-reads the buffer's name, file name and record from its origin.
void ReadBufferFromOrigin(Program& p) {
  CopyBuffer& b = p.state.copyBuffer;
  b.name = NameEntry(p, b.originMemo, b.originUser, b.originBank, b.originSound);
  b.originFile = MemoAt(p, b.originMemo).fileName;
  ReadBufferRecord(p);
}

// Writes one whole record over the sound at the cursor: the progress text, one write, the
// flush to the disk, then the finishing tone and the close.
void WriteRecordAtCursor(Program& p, const SoundRecord& record) {
  const EditorState& e = p.state.editor;
  File file = OpenForBytes(p, MemoAt(p, e.memo).fileName);
  ShowProgress(p, "Datas beeing copied to file...");
  WriteRecord(file, e.user, e.bank, e.sound, record);
  file.Sync();
  MessageLine(p, "");
  PlayTone(p, tone::kFinished);
  file.Close();
}

}  // namespace

void CopySound(Program& p) {
  const EditorState& e = p.state.editor;
  if (!CursorAddressesSound(e)) return;
  CopyBuffer& b = p.state.copyBuffer;
  // From here on the buffer holds no record until the new one is read: after a copy that
  // fails, Insert and Compare find nothing to work with instead of the earlier sound's bytes
  // under the new origin and name.
  b.data.reset();
  b.originMemo = e.memo;
  b.originUser = e.user;
  b.originBank = e.bank;
  b.originSound = e.sound;
  b.name = CursorNameEntry(p);
  b.originFile = MemoAt(p, e.memo).fileName;
  File file = OpenForBytes(p, b.originFile);
  ShowProgress(p, "Datas beeing copied to buffer...");
  b.data = ReadRecord(file, e.user, e.bank, e.sound);
  file.Close();
  MessageLine(p, "");
  PlayTone(p, tone::kFinished);
}

void InsertSound(Program& p) {
  const CopyBuffer& b = p.state.copyBuffer;
  // A buffer that holds no record (never filled, or its filling failed) has nothing to write.
  if (!b.data) return;
  if (!CursorAddressesSound(p.state.editor)) return;
  CursorNameEntry(p) = b.name;
  WriteRecordAtCursor(p, *b.data);
}

void ClearSound(Program& p) {
  if (!CursorAddressesSound(p.state.editor)) return;
  CursorNameEntry(p) = kClearedName;
  WriteRecordAtCursor(p, p.state.clearTemplate.bytes);
}

void SwapSound(Program& p) {
  const EditorState& e = p.state.editor;
  CopyBuffer& b = p.state.copyBuffer;
  if (!b.Filled()) return;
  if (!CursorAddressesSound(e) || !OriginAddressesSound(b)) return;

  // The buffer remembers its origin file, and the swap writes into that file. The origin memo
  // may have been loaded with another file since: its name table then shows that file, and
  // the origin's new name does not belong in it.
  const bool originShown = MemoAt(p, b.originMemo).fileName == b.originFile;
  std::string& cursorName = CursorNameEntry(p);
  const std::string formerName = cursorName;
  cursorName = b.name;
  if (originShown)
    NameEntry(p, b.originMemo, b.originUser, b.originBank, b.originSound) = formerName;

  const std::string& cursorFile = MemoAt(p, e.memo).fileName;
  File fileA = OpenForBytes(p, cursorFile);
  std::optional<File> separateB;
  if (cursorFile != b.originFile) separateB.emplace(OpenForBytes(p, b.originFile));
  File& fileB = separateB ? *separateB : fileA;

  ShowProgress(p, "Datas beeing swaped ...");
  const SoundRecord atCursor = ReadRecord(fileA, e.user, e.bank, e.sound);
  const SoundRecord atOrigin = ReadRecord(fileB, b.originUser, b.originBank, b.originSound);
  bool originWriteStarted = false;
  try {
    WriteRecord(fileA, e.user, e.bank, e.sound, atOrigin);
    originWriteStarted = true;
    WriteRecord(fileB, b.originUser, b.originBank, b.originSound, atCursor);
  } catch (...) {
    // Both sounds are held here: give each record its old bytes back, so that a failed swap
    // never leaves one sound twice and the other gone. The failure itself is still reported.
    // Each step is tried on its own; their failures give way to the first one.
    auto attempt = [](auto&& step) {
      try {
        step();
      } catch (...) {
      }
    };
    attempt([&] { WriteRecord(fileA, e.user, e.bank, e.sound, atCursor); });
    if (originWriteStarted)
      attempt([&] { WriteRecord(fileB, b.originUser, b.originBank, b.originSound, atOrigin); });
    attempt([&] { fileA.Sync(); });
    if (separateB) attempt([&] { fileB.Sync(); });
    throw;
  }
  fileA.Sync();
  if (separateB) {
    fileB.Sync();
    separateB->Close();
  }
  fileA.Close();

  // The buffer now holds what stands at its origin: the cursor's former sound.
  if (originShown) {
    ReadBufferFromOrigin(p);
  } else {
    b.name = formerName;
    ReadBufferRecord(p);
  }
  MessageLine(p, "");
  PlayTone(p, tone::kFinished);
}

void ToggleBufferLock(Program& p) {
  CopyBuffer& b = p.state.copyBuffer;
  PlayTone(p, tone::kLock);
  if (b.locked == 1) {
    b.locked = 0;
    return;
  }
  b.locked = 1;
  if (!b.Filled()) CopySound(p);
}

void RefreshCopyBuffer(Program& p) {
  const CopyBuffer& b = p.state.copyBuffer;
  if (!b.Filled() || !OriginAddressesSound(b)) return;
  // An origin in a memo that holds no memory file (L before any memo was loaded: the copy
  // failed and was reported) has nothing to re-read. Failing here would fail every later key
  // before L is handled, and memo 0 can never be loaded, so the lock could never go off.
  if (MemoAt(p, b.originMemo).fileName.empty()) return;
  ReadBufferFromOrigin(p);
}

}  // namespace velmorant
