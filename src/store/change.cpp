#include "store/change.h"

#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/drives.h"
#include "store/journal.h"

namespace velmorant {

Change::Change(Program& p, JournalFunction function) : p_(p) {
  entry_.function = function;
}

Change::Change(Program& p, const JournalEntry& reverted, ChangeKind kind) : p_(p) {
  entry_.kind = kind;
  entry_.function = reverted.function;
  entry_.target = reverted.id;
}

Change::~Change() {
  if (begun_ && !committed_ && journalled_) {
    try {
      EndJournalEntry(p_.files, p_.state.journal);
    } catch (...) {
    }
  }
  hold_.reset();
}

int Change::AddFile(File& file, const std::string& name, const std::string& path) {
  JournalFile f;
  f.name = name;
  f.path = p_.state.journal.AbsolutePath(path);
  f.identity = file.Status().identity;
  f.size = file.Status().size;
  return AddFile(f);
}

int Change::AddFile(const JournalFile& file) {
  entry_.files.push_back(file);
  return static_cast<int>(entry_.files.size()) - 1;
}

void Change::AddRange(int file, long long position, std::span<const std::uint8_t> oldBytes,
                      std::span<const std::uint8_t> newBytes) {
  JournalRange r;
  r.file = static_cast<std::uint8_t>(file);
  r.position = position;
  r.oldBytes.assign(oldBytes.begin(), oldBytes.end());
  r.newBytes.assign(newBytes.begin(), newBytes.end());
  entry_.ranges.push_back(std::move(r));
}

void Change::Unavailable(const std::string& reason) {
  Journal& j = p_.state.journal;
  if (j.unavailableShown) return;
  AddNotice(p_.state, "Undo not available: " + reason);
  j.unavailableShown = true;
}

void Change::Begin() {
  begun_ = true;
  hold_.emplace();
  entry_.time = p_.clock.SecondsSinceEpoch();
  std::string reason;
  journalled_ = BeginJournalEntry(p_.files, p_.state.journal, entry_, reason);
  if (!journalled_) Unavailable(reason);
}

void Change::Commit() {
  committed_ = true;
  Journal& j = p_.state.journal;
  bool inJournal = false;
  if (journalled_) {
    std::string reason;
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
}

File WriteRange(Program& p, JournalFunction function, const std::string& fileName,
                long long position, std::span<const std::uint8_t> bytes,
                const std::function<void()>& opened) {
  const std::string path = p.drives.Resolve(fileName);
  File file = File::OpenOrCreate(p.files, path);
  if (opened) opened();
  std::vector<std::uint8_t> old(bytes.size());
  file.ReadAt(position, old);
  Change change(p, function);
  change.AddRange(change.AddFile(file, fileName, path), position, old, bytes);
  change.Begin();
  file.WriteAt(position, bytes);
  file.Sync();
  change.Commit();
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
