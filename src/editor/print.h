#pragma once

#include <string>

namespace velmorant {

struct Program;

struct Memo;
class Codeset;

// P: prints the names of the current memo on four pages.
void PrintMemo(Program& p);
// T: writes the same four pages to "<memory file's name without .tm>.txt" in the working
// folder, as text in the locale's codeset (UTF-8 without one) with LF line ends and no form
// feeds; asks before replacing a file of that name and confirms on the message line.
void ExportNames(Program& p);
// The text T writes for a memo.
std::string NamesText(const Memo& memo, Codeset& codeset);

}  // namespace velmorant
