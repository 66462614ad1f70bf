#include "editor/transfer.h"

#include <optional>
#include <string>
#include <string_view>

#include "editor/bank_transfer.h"
#include "platform/files/drives.h"
#include "platform/files/file.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/change.h"
#include "store/done_message.h"
#include "store/memory_file.h"
#include "store/open_file.h"
#include "store/program.h"

namespace velmorant {

namespace {

// Only a place that is one sound of a memo (IsSoundOfMemo) is ever turned into a table index
// or a file position here; every function leaves anything else alone.

Memo& MemoOf(Program& p, const Position& at) {
  return p.state.memoTable.At(at.memo);
}

std::string& NameEntry(Program& p, const Position& at) {
  return MemoOf(p, at).SoundName(at);
}

// Reads the buffer's record from its origin file. The record goes first, so a read that fails
// leaves a buffer that holds no record rather than the bytes of another sound.
void ReadBufferRecord(Program& p) {
  CopyBuffer& b = p.state.copyBuffer;
  b.DropData();
  File file = OpenForBytes(p, b.originFile);
  b.HoldSound(ReadRecord(file, b.origin));
  file.Close();
}

// Re-reads the buffer's name, file name and record from its origin.
void ReadBufferFromOrigin(Program& p) {
  CopyBuffer& b = p.state.copyBuffer;
  b.name = NameEntry(p, b.origin);
  b.originFile = MemoOf(p, b.origin).fileName;
  ReadBufferRecord(p);
}

// Writes one whole record over the sound at the cursor as one change: the progress text once
// the file is open, the message line cleared once it is committed, then the finishing tone and
// the close.
void WriteRecordAtCursor(Program& p, JournalFunction function, const SoundRecord& record) {
  const EditorState& e = p.state.editor;
  File file = WriteRange(
      p, function, MemoOf(p, e).fileName, RecordPosition(e), record, ChangeTone::kFinished,
      [&] { ShowProgress(p, "Datas beeing copied to file..."); }, [&] { MessageLine(p, ""); });
  file.Close();
}

}  // namespace

void ShowProgress(Program& p, std::string_view text) {
  MessageLine(p, text);
  p.console.Present();
}

void CopySound(Program& p) {
  const EditorState& e = p.state.editor;
  if (!e.IsSoundOfMemo()) return;
  CopyBuffer& b = p.state.copyBuffer;
  // From here on the buffer is named and holds no record until the new one is read: after a
  // copy that fails, Insert and Compare find nothing to work with instead of the earlier
  // sound's bytes under the new origin and name.
  b.TakeOrigin(e, NameEntry(p, e), MemoOf(p, e).fileName);
  File file = OpenForBytes(p, b.originFile);
  ShowProgress(p, "Datas beeing copied to buffer...");
  b.HoldSound(ReadRecord(file, e));
  file.Close();
  MessageLine(p, "");
  PlayTone(p, tone::kFinished);
}

void InsertSound(Program& p) {
  const CopyBuffer& b = p.state.copyBuffer;
  // A buffer that holds no record (never filled, or its filling failed) has nothing to write.
  const EditorState& e = p.state.editor;
  if (b.Sound() == nullptr || !e.IsSoundOfMemo()) return;
  NameEntry(p, e) = b.name;
  WriteRecordAtCursor(p, JournalFunction::kInsertSound, *b.Sound());
  AddNotice(p.state,
            "Inserted " + ShownName(b.name) + " into " + PlaceText(MemoOf(p, e).fileName, e));
}

void ClearSound(Program& p) {
  const EditorState& e = p.state.editor;
  if (!e.IsSoundOfMemo()) return;
  NameEntry(p, e) = kClearedName;
  WriteRecordAtCursor(p, JournalFunction::kClearSound, p.state.clearTemplate.bytes);
  AddNotice(p.state, "Cleared " + PlaceText(MemoOf(p, e).fileName, e));
}

SwapFiles::SwapFiles(Program& p, const std::string& cursorFile, const std::string& originFile)
    : cursorName_(cursorFile),
      cursorPath_(p.drives.Resolve(cursorFile)),
      cursor_(File::OpenOrCreate(p.files, cursorPath_)) {
  if (originFile != cursorFile) {
    originName_ = originFile;
    originPath_ = p.drives.Resolve(originFile);
    origin_.emplace(File::OpenOrCreate(p.files, originPath_));
  }
}

SwapFiles::Indices SwapFiles::AddTo(Change& change) {
  const int cursor = change.AddFile(cursor_, cursorName_, cursorPath_);
  const int origin = origin_ ? change.AddFile(*origin_, originName_, originPath_) : cursor;
  return {cursor, origin};
}

void SwapFiles::Close() {
  if (origin_) origin_->Close();
  cursor_.Close();
}

void SwapSound(Program& p) {
  const EditorState& e = p.state.editor;
  CopyBuffer& b = p.state.copyBuffer;
  if (!b.HasOrigin() || !e.IsSoundOfMemo() || !b.origin.IsSoundOfMemo()) return;

  // The buffer remembers its origin file, and the swap writes into that file. The origin memo
  // may have been loaded with another file since: its name table then shows that file, and
  // the origin's new name does not belong in it.
  const bool originShown = MemoOf(p, b.origin).fileName == b.originFile;
  std::string& cursorName = NameEntry(p, e);
  const std::string formerName = cursorName;
  const std::string done = "Swapped " + ShownName(b.name) + " into " +
                           PlaceText(MemoOf(p, e).fileName, e) + " and " + ShownName(formerName) +
                           " into " + PlaceText(b.originFile, b.origin);
  cursorName = b.name;
  if (originShown) NameEntry(p, b.origin) = formerName;

  SwapFiles files(p, MemoOf(p, e).fileName, b.originFile);
  ShowProgress(p, "Datas beeing swaped ...");
  const SoundRecord atCursor = ReadRecord(files.Cursor(), e);
  const SoundRecord atOrigin = ReadRecord(files.Origin(), b.origin);
  Change change(p, JournalFunction::kSwapSound);
  const SwapFiles::Indices index = files.AddTo(change);
  change.AddRange(index.cursor, RecordPosition(e), atCursor, atOrigin);
  change.AddRange(index.origin, RecordPosition(b.origin), atOrigin, atCursor);
  // A failed write gives both records their old bytes back, so that a failed swap never
  // leaves one sound twice and the other gone.
  change.Write(ChangeTone::kFinished, [&] {
    files.Close();
    // The buffer now holds what stands at its origin: the cursor's former sound.
    if (originShown) {
      ReadBufferFromOrigin(p);
    } else {
      b.name = formerName;
      ReadBufferRecord(p);
    }
    MessageLine(p, "");
    AddNotice(p.state, done);
  });
}

void ToggleBufferLock(Program& p) {
  CopyBuffer& b = p.state.copyBuffer;
  PlayTone(p, tone::kLock);
  if (b.locked) {
    b.locked = false;
    AddNotice(p.state, "Lock off");
    return;
  }
  b.locked = true;
  // With an empty buffer the lock takes what is at the cursor first: on the whole-bank mark
  // the bank.
  if (!b.HasOrigin()) {
    if (p.state.editor.IsWholeBank()) {
      CopyBank(p);
    } else {
      CopySound(p);
    }
  }
  AddNotice(p.state, "Lock on");
}

void RefreshCopyBuffer(Program& p) {
  const CopyBuffer& b = p.state.copyBuffer;
  if (b.HasOrigin() && b.origin.IsWholeBank()) {
    RefreshBufferBank(p);
    return;
  }
  if (!b.HasOrigin() || !b.origin.IsSoundOfMemo()) return;
  // An origin in a memo that holds no memory file (L before any memo was loaded: the copy
  // failed and was reported) has nothing to re-read. Failing here would fail every later key
  // before L is handled, and memo 0 can never be loaded, so the lock could never go off.
  if (MemoOf(p, b.origin).fileName.empty()) return;
  ReadBufferFromOrigin(p);
}

}  // namespace velmorant
