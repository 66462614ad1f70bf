#include "store/change.h"

#include <string_view>
#include <vector>

#include "platform/devices/clock.h"
#include "platform/files/drives.h"
#include "shell/palette.h"
#include "shell/screen.h"
#include "store/journal/journal.h"

namespace velmorant {

Change::Change(Program& p, JournalFunction function) : p_(p) {
  entry_.function = function;
}

Change::Change(Program& p, const JournalEntry& reverted, ChangeKind kind) : p_(p) {
  entry_.kind = kind;
  entry_.function = reverted.function;
  entry_.target = reverted.id;
}

int Change::AddFile(File& file, const std::string& name, const std::string& path) {
  JournalFile f;
  f.name = name;
  f.path = p_.state.journal.AbsolutePath(path);
  f.identity = file.Status().identity;
  f.size = file.Status().size;
  return AddFile(file, f);
}

int Change::AddFile(File& file, const JournalFile& checked) {
  entry_.files.push_back(checked);
  files_.push_back(&file);
  return static_cast<int>(files_.size()) - 1;
}

void Change::AddRange(int file, FilePosition position, std::span<const std::uint8_t> oldBytes,
                      std::span<const std::uint8_t> newBytes) {
  JournalRange r;
  r.file = static_cast<std::uint8_t>(file);
  r.position = position;
  r.oldBytes.assign(oldBytes.begin(), oldBytes.end());
  r.newBytes.assign(newBytes.begin(), newBytes.end());
  entry_.ranges.push_back(std::move(r));
}

void Change::ReadRange(int file, FilePosition position, std::span<const std::uint8_t> newBytes) {
  std::vector<std::uint8_t> old(newBytes.size());
  files_.at(static_cast<std::size_t>(file))->ReadAt(position, old);
  AddRange(file, position, old, newBytes);
}

void Change::Unavailable(const std::string& reason) {
  Journal& j = p_.state.journal;
  if (j.unavailableShown) return;
  AddNotice(p_.state, "Undo not available: " + reason);
  j.unavailableShown = true;
}

bool Change::RollBack(std::size_t begun) {
  // Each step is tried on its own, so one that fails does not keep the others from putting
  // back what they can; their failures give way to the one that started the rollback.
  bool whole = true;
  auto attempt = [&whole](auto&& step) {
    try {
      step();
    } catch (...) {
      whole = false;
    }
  };
  // Only the part of a range that the file holds now is written back: the old bytes past the
  // end of the file read as zeros and still do, and writing them could need the space that a
  // full disk just refused.
  for (std::size_t k = 0; k < begun; ++k) {
    const JournalRange& r = entry_.ranges[k];
    attempt([&] {
      File& file = *files_[r.file];
      std::vector<std::uint8_t> now(r.oldBytes.size());
      const std::size_t held = file.ReadSome(r.position, now);
      file.WriteAt(r.position, std::span<const std::uint8_t>(r.oldBytes).first(held));
    });
  }
  for (File* file : files_) attempt([&] { file->Sync(); });
  return whole;
}

void Change::Write(ChangeTone finish, const std::function<void()>& written) {
  Journal& j = p_.state.journal;
  hold_.emplace();
  entry_.time = p_.clock.SecondsSinceEpoch();
  std::string reason;
  journalled_ = BeginJournalEntry(p_.files, j, entry_, reason);
  if (!journalled_) Unavailable(reason);

  std::size_t begun = 0;
  try {
    for (const JournalRange& r : entry_.ranges) {
      ++begun;
      files_[r.file]->WriteAt(r.position, r.newBytes);
    }
    for (File* file : files_) file->Sync();
  } catch (...) {
    // A flush that failed may have left any of the ranges on the disk: all are put back.
    const bool restored = RollBack(begun);
    if (journalled_) {
      if (restored) {
        EndJournalEntry(p_.files, j);
      } else {
        LeaveJournalEntryOpen(p_.files, j);
      }
    }
    hold_.reset();
    throw;
  }

  bool inJournal = false;
  if (journalled_) {
    inJournal = CommitJournalEntry(p_.files, j, reason);
    if (!inJournal) Unavailable(reason);
  }
  // A function's change that is not in the journal cannot be undone. An undo or a redo has
  // happened all the same, journal or not, and the history follows it.
  if (inJournal || entry_.kind != ChangeKind::kChange) ApplyCommitted(j.history, entry_, j.limits);
  hold_.reset();
  if (inJournal) {
    j.unavailableShown = false;
    CompactJournalIfDue(p_.files, j, p_.state.notice);
  }
  if (written) written();
  if (finish == ChangeTone::kFinished) PlayTone(p_, tone::kFinished);
}

File WriteRange(Program& p, JournalFunction function, const std::string& fileName,
                FilePosition position, std::span<const std::uint8_t> bytes, ChangeTone finish,
                const std::function<void()>& opened, const std::function<void()>& written) {
  const std::string path = p.drives.Resolve(fileName);
  File file = File::OpenForChange(p.files, path);
  if (opened) opened();
  Change change(p, function);
  change.ReadRange(change.AddFile(file, fileName, path), position, bytes);
  change.Write(finish, written);
  return file;
}

std::string_view NoticeText(std::string_view notice) {
  constexpr std::size_t kMessageArea = 159;
  return notice.substr(0, kMessageArea);
}

void AddNotice(ProgramState& state, std::string_view text) {
  if (!state.notice.empty()) state.notice += "  ";
  state.notice += text;
}

}  // namespace velmorant
