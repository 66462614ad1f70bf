#pragma once
// One change of one or two memory files, made all-or-nothing across a crash through the
// journal. A function that writes a memory file opens it, reads the old bytes of each range it
// will write (the same one read per record it already makes), and then:
//
//   Change change(p, JournalFunction::kInsertSound);
//   change.AddFile(file, memo.fileName, path);
//   change.AddRange(0, position, oldBytes, newBytes);
//   change.Begin();    // the entry is in the journal, flushed; ending signals are held
//   ... write the ranges, flush the file ...
//   change.Commit();   // the commit mark; the history; held signals are delivered now
//
// A change that is left without Commit (a failure on the way) gets an end mark, so it is
// neither undoable nor undone at the next start. When the journal cannot be written, the
// change goes ahead all the same and the message line says once "Undo not available: ...".

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/file.h"
#include "platform/signal_hold.h"
#include "store/journal_format.h"
#include "store/program.h"

namespace velmorant {

class Change {
 public:
  Change(Program& p, JournalFunction function);
  // The undo or redo of a change from the history.
  Change(Program& p, const JournalEntry& reverted, ChangeKind kind);
  ~Change();
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  // Adds a memory file as it was opened (its identity as the open found it); returns its index
  // for AddRange.
  int AddFile(File& file, const std::string& name, const std::string& path);
  // Adds a file whose identity the caller has checked already.
  int AddFile(const JournalFile& file);
  void AddRange(int file, long long position, std::span<const std::uint8_t> oldBytes,
                std::span<const std::uint8_t> newBytes);

  void Begin();
  void Commit();

 private:
  void Unavailable(const std::string& reason);

  Program& p_;
  JournalEntry entry_;
  bool begun_ = false;
  bool committed_ = false;
  bool journalled_ = false;
  std::optional<SignalHold> hold_;
};

// Writes `bytes` over the range at `position` of the memory file named `fileName` as one
// change: opens the file (created when missing), calls `opened` (a caller's progress text),
// reads the range's old bytes in one read, journals them, writes the range in one write,
// flushes the file and commits. Gives the file back still open, for the caller to close once
// it has finished.
File WriteRange(Program& p, JournalFunction function, const std::string& fileName,
                long long position, std::span<const std::uint8_t> bytes,
                const std::function<void()>& opened = {});

// Adds a text to what the next screen shows on its message line.
void AddNotice(ProgramState& state, std::string_view text);
// The notice as it fits the message area (row 23 and row 24 up to column 79).
std::string_view NoticeText(std::string_view notice);

}  // namespace velmorant
