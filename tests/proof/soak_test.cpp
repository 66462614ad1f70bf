// Random keys against the whole program: weighted toward the keys each screen acts on, with
// three generated memory files loaded. After every key the tables must stay in their ranges,
// and after every key that wrote to a file the bytes the program never addresses (quarter
// offsets 0-15 and 45,776-65,535 of each memory file) must be as generated.
//
// VELMORANT_SOAK_KEYS sets the number of keys (default below; the run with failing file calls
// takes a fifth of them), VELMORANT_SOAK_SEED the seed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/proof_program.h"

namespace velmorant::testing {
namespace {

constexpr long kDefaultKeys = 100000;

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// Draws the next keys from what the screen shows.
class KeyGenerator {
 public:
  explicit KeyGenerator(unsigned seed) : random_(seed) {}

  std::vector<std::string> Next(const TextScreen& screen) {
    std::string title = screen.Text(1);
    if (title.find("Main Menue") != std::string::npos) return MainMenu();
    if (title.find("Fehler") != std::string::npos) return {Pick({" ", "RET", "x", "ESC"})};
    if (title.find(" Edit ") != std::string::npos) return Edit();
    return Dialog();
  }

 private:
  int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Pick(const std::vector<std::string>& from) {
    return from[static_cast<std::size_t>(Roll(static_cast<int>(from.size())))];
  }

  std::vector<std::string> MainMenu() {
    int r = Roll(100);
    if (r < 70) return {"2", "RET"};
    if (r < 78) return {"1", "RET", Pick({"1", "2", "3", "4", "11", "0", "x"}), "RET"};
    if (r < 86) return {"3", "RET", Pick({"s1", "s2", "zz", "E"}), "RET"};
    if (r < 94) return {"4", "RET", Pick({"s1", "s2", "E"}), "RET"};
    if (r < 99) return {Pick({"5", "x", "F1", "PGDN", "UP", " ", "RET"})};
    return {"ESC"};  // the program ends; the soak starts it again
  }

  // The prompts of the dialogs: numbers, answers, file names, the way out.
  std::vector<std::string> Dialog() {
    int r = Roll(100);
    if (r < 30) return {Pick({"E", "e"}), "RET"};
    if (r < 55) return {Pick({"1", "2", "3", "4", "0", "-1", "3.5", "99999"}), "RET"};
    if (r < 70) return {Pick({"y", "Y", "n", ""}), "RET"};
    if (r < 90) return {Pick({"A", "B", "C", "D", "p1", "p2", "pad.snd", "s1"}), "RET"};
    return {Pick({"BS", "x", "D"})};
  }

  // Keys of an edit field: typing, editing keys, then the key that ends it.
  std::vector<std::string> Field() {
    std::vector<std::string> keys;
    for (int n = Roll(6); n > 0; --n)
      keys.push_back(Pick({"a", "Z", "7", " ", "\x84", "\x07", "BS", "DEL", "LEFT", "RIGHT", "HOME",
                           "END", "INS", "TAB"}));
    keys.push_back(Pick({"RET", "RET", "ESC", "UP", "DN", "PGUP", "PGDN", "F1", "F10"}));
    return keys;
  }

  std::vector<std::string> Edit() {
    int r = Roll(100);
    if (r < 45) return {Pick({"UP", "DN", "PGUP", "PGDN", "U", "u", "m", "M"})};
    if (r < 53) return {Pick({"1", "2", "3", "4", "5", "6", "7", "8", "9"})};
    if (r < 58) return {Pick({"!", "\"", "\xf5", "$", "%", "&", "/", "(", ")"})};
    if (r < 61) return {Pick({"L", "l"})};
    if (r < 63) return {Pick({"P", "p"})};
    if (r < 67) return {Pick({"s", "S"})};
    if (r < 88) {
      std::string f = Pick({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "ESC", "RET", "x"});
      std::vector<std::string> keys{"RET", f};
      if (f == "1" || f == "2" || f == "9") {
        for (const std::string& k : Field()) keys.push_back(k);
      } else if (f == "7" || f == "8") {
        keys.push_back(Pick({"p1", "p2", "pad.snd", "E", "D"}));
        keys.push_back("RET");
      }
      return keys;
    }
    if (r < 93) return {Pick({"F1", "F5", "F10", "x", "0", "LEFT", "HOME", "DEL", "TAB", "BS"})};
    if (r < 96) return {Pick({"\x1a", "\x1a", "\x19"})};  // undo (twice as often) and redo
    return {"ESC"};
  }

  std::mt19937 random_;
};

// The bytes of a memory file the program never reads or writes: quarter offsets 0-15 and
// 45,776-65,535.
struct Unaddressed {
  std::size_t from, to;  // file offsets, inclusive
};
std::vector<Unaddressed> UnaddressedRanges() {
  std::vector<Unaddressed> ranges;
  for (std::size_t quarter = 0; quarter < 4; ++quarter) {
    ranges.push_back({quarter * 65536, quarter * 65536 + 15});
    ranges.push_back({quarter * 65536 + 45776, quarter * 65536 + 65535});
  }
  return ranges;
}

bool Untouched(const std::filesystem::path& path, const Bytes& made, std::string& where) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size != made.size()) {
    where = "size " + std::to_string(ec ? 0 : size);
    return false;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    where = "open";
    return false;
  }
  bool same = true;
  Bytes buffer(65536);
  for (const Unaddressed& r : UnaddressedRanges()) {
    std::size_t n = r.to - r.from + 1;
    if (::pread(fd, buffer.data(), n, static_cast<off_t>(r.from)) != static_cast<ssize_t>(n) ||
        std::memcmp(buffer.data(), made.data() + r.from, n) != 0) {
      where = "offsets " + std::to_string(r.from) + "-" + std::to_string(r.to);
      same = false;
      break;
    }
  }
  ::close(fd);
  return same;
}

std::string StateProblem(const ProgramState& st) {
  const EditorState& e = st.editor;
  const CopyBuffer& c = st.copyBuffer;
  int count = st.memoTable.memoCount;
  if (count < 0 || count > kMaxMemos) return "memoCount " + std::to_string(count);
  if (e.memo < 0 || e.memo > kMaxMemos) return "memo " + std::to_string(e.memo);
  if (e.user < 1 || e.user > 2) return "user " + std::to_string(e.user);
  if (e.bank < 1 || e.bank > 16) return "bank " + std::to_string(e.bank);
  if ((e.sound < 1 || e.sound > 8) && e.sound != kWholeBank)
    return "sound " + std::to_string(e.sound);
  if (e.searchText.size() != 16) return "searchText of " + std::to_string(e.searchText.size());
  if (c.origin.memo < 0 || c.origin.memo > kMaxMemos || c.origin.user < 0 || c.origin.user > 2 ||
      c.origin.bank < 0 || c.origin.bank > 16 || c.origin.sound < 0 || c.origin.sound > 8)
    return "buffer origin " + std::to_string(c.origin.memo) + "/" + std::to_string(c.origin.user) +
           "/" + std::to_string(c.origin.bank) + "/" + std::to_string(c.origin.sound);
  // A copy that failed while reading leaves the buffer named, with no record; a buffer with a
  // record has the origin of one sound.
  if (c.Sound() && !c.origin.IsOneSound()) return "a record without a sound as its origin";
  for (int m = 1; m <= count; ++m) {
    const Memo& memo = st.memoTable.memos[static_cast<std::size_t>(m)];
    // A load that failed part-way leaves the names it had not reached as they were: empty
    // for a memo never loaded before.
    for (std::size_t i = 1; i <= kBanksPerMemo; ++i)
      if (!memo.bankNames[i].empty() && memo.bankNames[i].size() != kNameLength)
        return "memo " + std::to_string(m) + " bank name " + std::to_string(i);
    for (std::size_t i = 1; i <= kSoundsPerMemo; ++i)
      if (memo.soundNames[i].size() > kNameLength)
        return "memo " + std::to_string(m) + " sound name " + std::to_string(i);
  }
  for (std::size_t s = 1; s <= 9; ++s) {
    const Bookmark& b = st.bookmarks.slots[s];
    if (b.sound == 0) continue;
    if (b.memo < 0 || b.memo > kMaxMemos || b.user < 1 || b.user > 2 || b.bank < 1 || b.bank > 16)
      return "bookmark " + std::to_string(s);
  }
  return {};
}

// With `faultProbability`, every file call after the first memos are loaded fails with that
// probability (an errno drawn from a disk's errors), so the error screen and its way back to
// the main menu are soaked too.
void Soak(long keys, unsigned seed, double faultProbability) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " (VELMORANT_SOAK_SEED), " + std::to_string(keys) +
               " keys");

  TestProgram fx;
  const char* names[] = {"A.tm", "B.tm", "C.tm"};
  std::vector<Bytes> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(MakeMemoryFile(i + 1));
    TestProgram::WriteFile(fx.Dir() / names[i], made.back());
  }
  Bytes clear(kRecordLength, 0);
  std::copy_n("   * CLEAR *    ", 16, clear.begin());
  TestProgram::WriteFile(fx.Dir() / "clear.snd", clear);
  TestProgram::WriteFile(fx.Dir() / "pad.snd", Bytes(100, 0x41));
  // The three files as memos 1-3, loaded by the program itself.
  std::string setup = " 3 \r\nA.tm\r\nB.tm\r\nC.tm\r\n";
  for (int i = 0; i < 36; ++i) setup += " 0 \r\n";
  TestProgram::WriteText(fx.Dir() / "start.SET", setup);
  fx.console.Type({"3", "RET", "start", "RET"});

  KeyGenerator generator(seed);
  std::atomic<long> read{0};
  long checkedWrites = -1;
  std::string failure;
  fx.console.whenScriptEnds = [&] {
    if (read >= keys || !failure.empty()) return;
    fx.console.Type(generator.Next(fx.console.Screen()));
  };
  std::map<std::string, long> screens;
  fx.console.beforeKey = [&] {
    ++read;
    if (read == 6 && faultProbability > 0)
      fx.faults.FailRandomly(faultProbability, seed, {ENOSPC, EIO, EACCES, EROFS, EMFILE, ENOENT});
    std::string title = fx.console.Screen().Text(1);
    for (const char* t : {"Main Menue", " Edit ", "Fehler"})
      if (title.find(t) != std::string::npos) ++screens[t];
    fx.printer.jobs.clear();
    if (!failure.empty()) return;
    if (std::string p = StateProblem(fx.state); !p.empty()) {
      failure = "after key " + std::to_string(read) + ": " + p;
      return;
    }
    // No file stays open while the program waits for a key.
    if (int open = fx.faults.OpenDescriptors(); open != 0) {
      failure = "after key " + std::to_string(read) + ": " + std::to_string(open) + " files open";
      return;
    }
    long writes = fx.faults.Calls(FsCall::kWrite) + fx.faults.Calls(FsCall::kRename) +
                  fx.faults.Calls(FsCall::kUnlink);
    if (writes == checkedWrites) return;
    checkedWrites = writes;
    for (int i = 0; i < 3; ++i) {
      std::string where;
      if (!Untouched(fx.Dir() / names[i], made[static_cast<std::size_t>(i)], where))
        failure = "after key " + std::to_string(read) + ": " + names[i] + " changed at " + where;
    }
  };

  // A hang shows as keys that stop being read.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    long last = -1;
    int still = 0;
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      long now = read;
      still = now == last ? still + 1 : 0;
      last = now;
      if (still > 100) {
        std::fprintf(stderr, "soak: no key read for 20 s after key %ld, seed %u\n", now, seed);
        std::abort();
      }
    }
  });

  auto start = std::chrono::steady_clock::now();
  int runs = 0;
  while (read < keys && failure.empty()) {
    ++runs;
    if (!fx.RunMenu()) break;  // the keys ran out (or a failure stopped them)
  }
  done = true;
  watchdog.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "[soak] %ld keys, %d runs of the main menu, %.1f s, seed %u; keys read in the main "
      "menu %ld, the edit screen %ld, the error screen %ld; %d writes, %d opens, %d faults\n",
      read.load(), runs, seconds, seed, screens["Main Menue"], screens[" Edit "], screens["Fehler"],
      fx.faults.Calls(FsCall::kWrite), fx.faults.Calls(FsCall::kOpen), fx.faults.RandomFaults());
  EXPECT_EQ(failure, "");
  EXPECT_GE(read, keys);
  EXPECT_EQ(fx.faults.OpenDescriptors(), 0);
  if (faultProbability > 0) {
    EXPECT_GT(fx.faults.RandomFaults(), 0);
  }
}

TEST(Soak, RandomKeysKeepTheFilesAndTheTablesInTheirRanges) {
  Soak(EnvNumber("VELMORANT_SOAK_KEYS", kDefaultKeys),
       static_cast<unsigned>(EnvNumber("VELMORANT_SOAK_SEED", 20261222)), 0);
}

TEST(Soak, RandomKeysWithFailingFileCallsEndOnTheErrorScreenAndLoseNothing) {
  Soak(EnvNumber("VELMORANT_SOAK_KEYS", kDefaultKeys) / 5,
       static_cast<unsigned>(EnvNumber("VELMORANT_SOAK_SEED", 20261222)), 0.02);
}

}  // namespace
}  // namespace velmorant::testing
