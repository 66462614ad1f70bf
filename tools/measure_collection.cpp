// The collection scan beside cat: builds N memory files in a scratch folder (sounds drawn from a
// pool, so some data repeats across files), warms the page cache, then times the program's
// scanning commands and `cat` over the same files to /dev/null, run after run in turn, and
// reports the median wall time of each and its peak memory (maximum resident set).
//
//   measure_collection BINARY SCRATCH [RUNS] [N...]   (7 runs, N = 100 1000 5000 by default)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "store/memory_layout.h"

namespace {

namespace fs = std::filesystem;
using namespace velmorant;

struct Outcome {
  double seconds = 0;
  long maxRssKiB = 0;
  int status = -1;
};

// Runs the program with its output to /dev/null, in `dir`.
Outcome RunTimed(const std::vector<std::string>& arguments, const fs::path& dir) {
  std::vector<char*> argv;
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Outcome o;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.maxRssKiB = usage.ru_maxrss;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

void Build(const fs::path& dir, int files) {
  fs::remove_all(dir);
  std::mt19937_64 random(12345);
  // 4,096 different sounds, so that equal data turns up across files; the other sounds are
  // random bytes under a plain name.
  std::vector<SoundRecord> pool(4096);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    for (auto& b : pool[i]) b = static_cast<std::uint8_t>(random());
    const std::string name = "Sound " + std::to_string(i) + "                ";
    std::copy(name.begin(), name.begin() + kNameLength, pool[i].begin());
  }
  std::vector<char> bytes(kMemoryFileLength);
  for (int f = 0; f < files; ++f) {
    const fs::path folder = dir / ("set" + std::to_string(f / 100)) / "banks";
    fs::create_directories(folder);
    for (auto& b : bytes) b = static_cast<char>(random());
    for (int user = 1; user <= kUsers; ++user)
      for (int bank = 1; bank <= kBanksPerUser; ++bank)
        for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
          const std::string name =
              "Own " + std::to_string(f) + " " + std::to_string(sound) + "                ";
          std::copy(name.begin(), name.begin() + kNameLength,
                    bytes.begin() + static_cast<std::ptrdiff_t>(RecordOffset(user, bank, sound)));
        }
    for (int user = 1; user <= kUsers; ++user)
      for (int bank = 1; bank <= kBanksPerUser; ++bank)
        for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
          // One sound in 16 comes from the pool; the others are sounds of their own.
          if (random() % 16 != 0) continue;
          const SoundRecord& r = pool[random() % pool.size()];
          std::copy(r.begin(), r.end(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(RecordOffset(user, bank, sound)));
        }
    std::ofstream(folder / ("MEMO" + std::to_string(f) + ".TM"), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure_collection BINARY SCRATCH [RUNS] [N...]\n");
    return 2;
  }
  const std::string binary = fs::absolute(argv[1]).string();
  const fs::path scratch = argv[2];
  const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
  std::vector<int> counts;
  for (int i = 4; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {100, 1000, 5000};

  std::printf("files\tcommand\tmedian_ms\tper_file_us\tx_cat\tpeak_KiB\n");
  for (const int n : counts) {
    const fs::path dir = scratch / ("collection" + std::to_string(n));
    Build(dir, n);
    std::vector<std::string> cat = {"/bin/cat"};
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) cat.push_back(e.path().string());
    std::sort(cat.begin() + 1, cat.end());
    const std::string first = cat[1];
    const std::vector<std::vector<std::string>> commands = {
        cat,
        {binary, "find", "no such name", dir.string()},
        {binary, "same", first, "1", "1", "1", dir.string()},
        {binary, "dups", dir.string()},
        {binary, "list", first},
    };
    const char* names[] = {"cat", "find", "same", "dups", "list"};
    RunTimed(cat, dir);  // the page cache holds every file from here on
    std::vector<std::vector<Outcome>> outcomes(commands.size());
    for (int r = 0; r < runs; ++r)
      for (std::size_t c = 0; c < commands.size(); ++c)
        outcomes[c].push_back(RunTimed(commands[c], dir));
    std::vector<double> median(commands.size());
    for (std::size_t c = 0; c < commands.size(); ++c) {
      std::vector<double> t;
      long peak = 0;
      for (const Outcome& o : outcomes[c]) {
        t.push_back(o.seconds);
        peak = std::max(peak, o.maxRssKiB);
      }
      std::sort(t.begin(), t.end());
      median[c] = t[t.size() / 2];
      std::printf("%d\t%s\t%.2f\t%.1f\t%.2f\t%ld\t(exit %d)\n", n, names[c], median[c] * 1e3,
                  median[c] * 1e6 / n, median[c] / median[0], peak, outcomes[c].back().status);
    }
    fs::remove_all(dir);
  }
  return 0;
}
