#pragma once
// The runner of the fault matrix: an operation of the program, given as the keys that run it
// from the main menu and the bytes it may change, run once without a fault and then once with
// a fault at each of its file calls in turn; and what each faulted run must leave: the error
// screen with the failure's code, then the main menu, no descriptor open, no byte changed
// outside the operation's ranges, a failed write of a memory file rolled back, a fault on the
// journal absorbed, and the operation done again as without the fault.

#include <functional>
#include <string>
#include <vector>

#include "store/program.h"
#include "support/fault_fs.h"
#include "support/proof_program.h"
#include "support/test_program.h"

namespace velmorant::testing {

// Bytes of a file that an operation may change, 1-based.
struct Range {
  std::string file;
  long long position = 1;
  long long length = 0;
};

enum class Repeat {
  kSame,  // doing it again gives the result of a run without faults
  kSwap,  // doing it again exchanges the two records back
  kNone,  // start-up: nothing to repeat
};

struct Operation {
  const char* name;
  std::vector<std::string> keys;  // from the main menu back to the main menu
  std::vector<Range> addressed;
  std::vector<std::string> wholeFiles;  // either the old or the new file whole (setup files)
  Repeat repeat = Repeat::kSame;
  std::function<void(ProgramState&)> arrange;  // changes to the common start state
  bool startUp = false;
};

struct Baseline {
  std::vector<FsCallRecord> steps;
  FileSet before;
  FileSet after;
  std::string state;
  std::vector<std::string> problems;
  std::string journalFile;  // of the run without the fault, to tell its calls apart
  // The start state every run of the operation begins from, before its own `arrange`.
  std::function<void(TestProgram&)> arrangeCommon;
};

// The operation run without a fault from the start state that `arrangeCommon` makes (and its
// own `arrange` changes): the file calls that can be faulted, the files before and after, the
// tables after, and what already went wrong.
Baseline RunWithoutFault(const Operation& op, std::function<void(TestProgram&)> arrangeCommon);
// The operation run with `step` failing with `errorNumber` (with `shortWrite`, the write puts
// half its bytes and then fails): what it left that it must not, nothing when it held.
std::vector<std::string> RunCase(const Operation& op, const Baseline& base,
                                 const FsCallRecord& step, int errorNumber,
                                 bool shortWrite = false);

// The program's tables as text, to compare two runs.
std::string StateText(const ProgramState& st);
// A call as the matrix names it: "write #3 (A.tm)".
std::string Describe(const FsCallRecord& step);
const char* ErrnoName(int e);

}  // namespace velmorant::testing
