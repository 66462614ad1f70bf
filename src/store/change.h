#pragma once
// One change of one or two memory files, made all-or-nothing across a crash through the
// journal, and the only way a memory file is written. A function that writes a memory file
// opens it, gives the change each range it will write (the old bytes read in the same one read
// per range it already makes), and writes the change:
//
//   Change change(p, JournalFunction::kInsertSound);
//   const int f = change.AddFile(file, memo.fileName, path);
//   change.ReadRange(f, position, newBytes);   // or AddRange with old bytes read already
//   change.Write(ChangeTone::kFinished, [&] { ... the name tables, the message line ... });
//
// Write keeps one order for every change, of any number of ranges over one or two files:
// ending signals are held; the entry (every range's old and new bytes) is appended to the
// journal and flushed; the ranges are written in the order they were added, one write each;
// each file is flushed once, in the order the files were added; the commit mark follows; the
// held signals are delivered; the caller's follow-up runs; and then the tone sounds.
//
// A write or a flush that fails part way is rolled back: every range begun gets its old bytes
// back and each file is flushed again, before the failure goes on to the error screen, so no
// record is ever left half written. Only a change put back whole gets the journal's end mark;
// one whose rollback failed as well keeps its entry open, so that the next start's recovery
// puts the old bytes back. When the journal cannot be written, the change goes ahead all the
// same and the message line says once "Undo not available: ...".

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/signal_hold.h"
#include "store/journal/journal_format.h"
#include "store/memory_layout.h"
#include "store/program.h"

namespace velmorant {

// Whether a written change ends with the finishing tone.
enum class ChangeTone { kNone, kFinished };

class Change {
 public:
  Change(Program& p, JournalFunction function);
  // The undo or redo of a change from the history.
  Change(Program& p, const JournalEntry& reverted, ChangeKind kind);
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  // Adds a memory file as it was opened (its identity as the open found it); returns its index
  // for the ranges. The file stays the caller's and must stay open until Write returns.
  int AddFile(File& file, const std::string& name, const std::string& path);
  // Adds an open file whose identity the caller has checked already against `checked`.
  int AddFile(File& file, const JournalFile& checked);
  void AddRange(int file, FilePosition position, std::span<const std::uint8_t> oldBytes,
                std::span<const std::uint8_t> newBytes);
  // Reads the range's old bytes from its file in one read and adds the range.
  void ReadRange(int file, FilePosition position, std::span<const std::uint8_t> newBytes);

  // Writes the change as described above; `written` runs once it is committed, before the
  // tone. Write is called once.
  void Write(ChangeTone finish, const std::function<void()>& written = {});

 private:
  void Unavailable(const std::string& reason);
  // Writes the old bytes of the first `begun` ranges back, as far as the file holds them, and
  // flushes the files; false when any of it failed.
  bool RollBack(std::size_t begun);

  Program& p_;
  JournalEntry entry_;
  std::vector<File*> files_;
  bool journalled_ = false;
  std::optional<SignalHold> hold_;
};

// Writes `bytes` over the range at `position` of the memory file named `fileName` as one
// change: opens the file (created when missing), calls `opened` (a caller's progress text),
// reads the range's old bytes in one read and writes the change with the tone and follow-up
// given. Gives the file back still open, for the caller to close once it has finished.
File WriteRange(Program& p, JournalFunction function, const std::string& fileName,
                FilePosition position, std::span<const std::uint8_t> bytes, ChangeTone finish,
                const std::function<void()>& opened = {},
                const std::function<void()>& written = {});

// Adds a text to what the next screen shows on its message line.
void AddNotice(ProgramState& state, std::string_view text);
// The notice as it fits the message area (row 23 and row 24 up to column 79).
std::string_view NoticeText(std::string_view notice);

}  // namespace velmorant
