#pragma once
// Start-up's settling of the changes that a run was writing when it ended, and what the
// journal's files share for it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "store/journal/journal.h"

namespace velmorant {

// Settles one interrupted change (`header`, read from the open `journal`): undone, kept as
// written whole, or left for a later start in `j.pending`; what the main menu's message line
// should say is appended to `notice`.
void RecoverInterruptedChange(FileSystem& fs, Journal& j, RawFile& journal,
                              const JournalEntry& header, std::string& notice);

// The whole entry of a header, read from the journal file; nullopt when the file no longer
// holds it whole (or holds another entry there).
std::optional<JournalEntry> ReadEntryFrom(RawFile& file, const JournalEntry& header);

// Appends a text to the notice for the message line, two blanks after what is there.
void AddText(std::string& notice, std::string_view text);

}  // namespace velmorant
