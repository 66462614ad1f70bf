// LoadSetup on any setup file content: the memo count and the editor position stay in their
// ranges, every file is closed again, and the load either ends or raises a failure code.

#include <cstddef>
#include <cstdint>

#include "fuzz_program.h"
#include "platform/failure.h"
#include "store/setup_file.h"

using namespace velmorant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzProgram fx;
  fx.files.files["f.SET"].assign(data, data + size);
  fx.files.files["A.tm"].assign(300, 0x41);
  fx.console.Type({"f", "RET"});
  try {
    LoadSetup(fx.program);
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.Code() != code::kInternal);
  } catch (const InputEnded&) {
  }
  const ProgramState& st = fx.state;
  FUZZ_CHECK(st.memoTable.memoCount >= 0 && st.memoTable.memoCount <= kMaxMemos);
  FUZZ_CHECK(st.editor.memo >= 0 && st.editor.memo <= kMaxMemos);
  FUZZ_CHECK(fx.files.openCount == 0);
  for (int m = 1; m <= st.memoTable.memoCount; ++m)
    for (const std::string& name : st.memoTable.memos[static_cast<std::size_t>(m)].soundNames)
      FUZZ_CHECK(name.empty() || name.size() == kNameLength);
  return 0;
}
