// SoundPosition on any key text: 0 or the first byte of one of the 256 records, and for a key
// of four digits the position of the record it names.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "fuzz_program.h"
#include "store/memory_file.h"

using namespace velmorant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::set<long long> records = [] {
    std::set<long long> s;
    for (int u = 1; u <= 2; ++u)
      for (int b = 1; b <= 16; ++b)
        for (int n = 1; n <= 8; ++n) s.insert(RecordPosition(u, b, n));
    return s;
  }();
  std::string_view key(reinterpret_cast<const char*>(data), size);
  long long position = SoundPosition(key);
  FUZZ_CHECK(position == 0 || records.count(position) == 1);
  bool digits = key.size() == 4;
  for (char c : key) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) {
    int u = key[0] - '0', b = (key[1] - '0') * 10 + (key[2] - '0'), n = key[3] - '0';
    FUZZ_CHECK(position == (ValidSound(u, b, n) ? RecordPosition(u, b, n) : 0));
  }
  return 0;
}
