#pragma once
// The change journal: one file per user that records every change of a memory file before it
// is made, so that it can be undone and redone, across program runs, and so that a change the
// program was writing when it was killed is undone at the next start.
//
// A change is journalled in three steps: its entry is appended and flushed before the first
// byte of a memory file is written (BeginJournalEntry); once the memory files are written and
// flushed, a commit mark is appended (CommitJournalEntry); a change that fails on the way gets
// an end mark instead (EndJournalEntry). The commit mark is not flushed on its own: the next
// entry's flush (or FlushJournal at the end of the run) takes it to the disk with it, so a
// change costs one flush more than without the journal. A kill leaves the mark in the file
// all the same; only a power loss right after a change can lose it, and the start-up then finds
// every range of that change holding its new bytes (the memory files were flushed before the
// mark) and keeps the change, committed.
//
// The journal never stops a change: when it cannot be written, the change goes ahead
// without it and the reason is given back for the message line.
//
// The journal is trusted only when it is the user's own: its folder and its file are opened
// without following a symbolic link, and used only when they belong to the effective user and
// no one else may write them. The folder is held open with an exclusive lock for the whole run,
// so a second instance runs without undo and never rolls back a change the first is making.
// Only each entry's header and place are held in memory; its bytes are read from the file when
// an undo, a redo, the recovery or a history needs them.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "store/journal/journal_format.h"

namespace velmorant {

class Journal {
 public:
  Journal();
  // A copy is a picture of the journal's state for comparing: an entry's open file stays with
  // the original.
  Journal(const Journal& other);
  Journal& operator=(const Journal& other);
  Journal(Journal&&) = default;
  Journal& operator=(Journal&&) = default;
  ~Journal() = default;

  // The folder that holds the journal file; empty when there is none (no home directory).
  // Names are the program's code-page-850 text, as the file layer takes them.
  std::string directory;
  JournalLimits limits;
  JournalHistory history;
  // Interrupted changes that start-up left for a later start (a file not there, a write that
  // failed), headers only; a rewrite of the journal keeps them.
  std::vector<JournalEntry> pending;

  std::string FilePath() const { return directory + "/journal"; }
  // The path a memory file is opened by, made absolute against the program's working
  // directory (taken at start-up), so that recovery finds it from anywhere.
  std::string AbsolutePath(const std::string& path) const;
  std::uint64_t NewId();

  // Set up by OpenJournal and the writing functions.
  std::string workingDirectory;
  bool readable = true;           // false when start-up could not read an existing journal
  bool compactionFailed = false;  // a rewrite failed once this run: not tried again
  bool unsynced = false;          // a mark was written since the last flush
  bool unavailableShown = false;  // "Undo not available" is on the message line already
  std::size_t fileEntries = 0;    // committed entries in the file
  long long fileBytes = 0;
  // Why this run keeps no journal at all ("the journal is a link", ...); empty while it may.
  std::string refused;
  bool folderTaken = false;  // the folder is checked and locked (for the whole run)
  bool fileSeen = false;     // the journal file has been opened this run
  // Read by ReadJournalHistory for a command that only reads: never taken, locked or written.
  bool readOnly = false;
  RawFile entryFile;  // open from BeginJournalEntry to Commit/EndJournalEntry
  bool entryOpen = false;
  std::uint64_t openEntry = 0;  // the id of that entry

 private:
  std::mt19937_64 random_;
};

// The journal's folder: $XDG_STATE_HOME/velmorant, or ~/.local/state/velmorant when
// XDG_STATE_HOME is unset, empty or not an absolute path; empty when neither gives one.
std::string JournalLocation(const char* xdgStateHome, const char* home);

// Start-up: takes the journal (refused, and said so, when it is a link, another user's or in
// use by another instance), reads the entries' headers into the history, settles every
// interrupted change (newest first: a range is undone only while each of its bytes holds the
// entry's old or new value; a change written whole is kept and committed; one whose file is not
// there waits for the next start), rewrites a journal that has damage or has grown past its
// limits, and appends what the main menu's message line should say to `notice`. Never fails.
void OpenJournal(FileSystem& fs, Journal& journal, std::string& notice);

// Appends the entry (its id is assigned here) and flushes it. False, with the reason, when
// the journal cannot be written; nothing is left open then.
bool BeginJournalEntry(FileSystem& fs, Journal& journal, JournalEntry& entry, std::string& reason);
// Appends the commit mark of the entry begun last and closes the journal. The history is the
// caller's to update (ApplyCommitted), and then CompactJournalIfDue.
bool CommitJournalEntry(FileSystem& fs, Journal& journal, std::string& reason);
// Rewrites the file down to the history once it has grown past its limits; when the rewrite
// cannot be made, says so once in `notice` ("Undo history not compacted: <reason>") and is not
// tried again this run.
void CompactJournalIfDue(FileSystem& fs, Journal& journal, std::string& notice);
// Appends the end mark of the entry begun last (best effort) and closes the journal.
void EndJournalEntry(FileSystem& fs, Journal& journal);
// Closes the journal with the entry begun last left open (no mark), so that the next start's
// recovery puts its old bytes back: for a change that could not be put back itself.
void LeaveJournalEntryOpen(FileSystem& fs, Journal& journal);
// Flushes marks written since the last flush.
void FlushJournal(FileSystem& fs, Journal& journal);

// The whole entry (with its ranges' old and new bytes) of a history element or an interrupted
// entry, read from the journal file; nullopt when the file no longer holds it whole.
std::optional<JournalEntry> ReadJournalEntry(FileSystem& fs, Journal& journal,
                                             const JournalEntry& header);

// Reads whole entries of the history through one open of the journal file, for a list of many
// of them (ReadJournalEntry opens the file for each).
class JournalEntryReader {
 public:
  JournalEntryReader(FileSystem& fs, Journal& journal);
  // As ReadJournalEntry.
  std::optional<JournalEntry> Read(const JournalEntry& header);

 private:
  RawFile file_;
};

// The committed history of the journal in `journal.directory`, for a command that only reads:
// the folder and the file are checked as for a change (never through a link, the user's own, no
// one else may write them) but the folder is not locked, so it works beside a running program;
// nothing is created, written or recovered. 0, with an empty history when there is no journal;
// -errno, or -EPERM with `refused` set when the journal is not to be trusted.
int ReadJournalHistory(FileSystem& fs, Journal& journal);

// The text of an errno for the message line ("No space left on device").
std::string ReasonText(int errorNumber);

}  // namespace velmorant
