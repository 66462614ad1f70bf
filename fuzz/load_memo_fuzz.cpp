// ReadMemoNames on any memory file: the first four bytes give the file's length (up to
// 300,000 bytes), the rest is repeated to fill it. Bank names are the file's bytes unchanged,
// sound names its bytes with those below 32 made blanks, and the file is left as it was.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_program.h"
#include "platform/failure.h"
#include "store/load_memo.h"
#include "store/memory_file.h"

using namespace velmorant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t length =
      (data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::size_t>(data[3]) << 24) % 300001;
  std::vector<std::uint8_t> file(length, 0);
  if (size > 4)
    for (std::size_t i = 0; i < length; ++i) file[i] = data[4 + i % (size - 4)];
  fuzzing::FuzzProgram fx;
  fx.files.files["m.tm"] = file;
  fx.state.memoTable.memoCount = 1;
  fx.state.memoTable.memos[1].fileName = "m.tm";
  fx.state.editor.memo = 1;
  ReadMemoNames(fx.program);
  auto at = [&](long long position) -> std::uint8_t {
    std::size_t i = static_cast<std::size_t>(position - 1);
    return i < file.size() ? file[i] : 0;
  };
  const Memo& memo = fx.state.memoTable.memos[1];
  for (int u = 1; u <= 2; ++u) {
    for (int b = 1; b <= 16; ++b) {
      const std::string& bank = memo.bankNames[static_cast<std::size_t>(BankIndex(u, b))];
      FUZZ_CHECK(bank.size() == kNameLength);
      for (int j = 0; j < kNameLength; ++j)
        FUZZ_CHECK(static_cast<std::uint8_t>(bank[static_cast<std::size_t>(j)]) ==
                   at(BankNamePosition(u, b) + j));
      for (int s = 1; s <= 8; ++s) {
        const std::string& name = memo.soundNames[static_cast<std::size_t>(SoundIndex(u, b, s))];
        FUZZ_CHECK(name.size() == kNameLength);
        for (int j = 0; j < kNameLength; ++j) {
          std::uint8_t byte = at(RecordPosition(u, b, s) + j);
          FUZZ_CHECK(static_cast<std::uint8_t>(name[static_cast<std::size_t>(j)]) ==
                     (byte < 32 ? 32 : byte));
        }
      }
    }
  }
  FUZZ_CHECK(fx.files.files["m.tm"] == file);
  FUZZ_CHECK(fx.files.openCount == 0);
  return 0;
}
