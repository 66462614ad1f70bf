// Writes a demo working directory: three memory files with named banks and sounds and distinct
// sound data, the clear template "clear.snd", a single sound to load, and the setup DEMO.SET
// that loads the three memory files with a few bookmarks.
//
//   make_demo DIR

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/memo_tables.h"
#include "store/memory_file.h"
#include "store/memory_layout.h"
#include "store/setup_file.h"

namespace {

using velmorant::kNameLength;
using velmorant::kRecordLength;

// One bank name with its eight sound names. MemoryFile reads all eight entries and builds a
// std::string from each, so an entry left out would be a null pointer there.
struct Family {
  const char* bank;
  const char* sounds[8];
};

// Sixteen families of sounds, one per bank; each memory file arranges them differently.
const Family kFamilies[16] = {
    {"Grand Pianos",
     {"Concert Grand", "Bright Grand", "Mellow Grand", "Upright", "Honky Tonk", "Stage Grand",
      "Piano & Pad", "Piano & Str"}},
    {"E-Pianos",
     {"Tine EP", "Reed EP", "FM Piano", "Dyno EP", "Suitcase", "EP Tremolo", "EP Chorus",
      "Soft EP"}},
    {"Organs",
     {"Drawbar Full", "Jazz Organ", "Rock Organ", "Church Organ", "Perc Organ", "Reed Organ",
      "Leslie Fast", "Leslie Slow"}},
    {"Strings",
     {"Full Strings", "Chamber Str", "Pizzicato", "Tremolo Str", "Slow Strings", "Solo Violin",
      "Cello Section", "Synth Strings"}},
    {"Brass",
     {"Brass Section", "Trumpet", "Trombone", "French Horn", "Sax Section", "Tenor Sax",
      "Synth Brass", "Brass Fall"}},
    {"Synth Leads",
     {"Saw Lead", "Square Lead", "Sync Lead", "Mono Lead", "Whistle Lead", "Fifth Lead",
      "Soft Lead", "Screamer"}},
    {"Pads",
     {"Warm Pad", "Glass Pad", "Choir Pad", "Sweep Pad", "Space Pad", "Dark Pad", "Bell Pad",
      "Analog Pad"}},
    {"Basses",
     {"Finger Bass", "Pick Bass", "Fretless", "Slap Bass", "Acoustic Bass", "Synth Bass",
      "Sub Bass", "Rubber Bass"}},
    {"Guitars",
     {"Nylon Guitar", "Steel Guitar", "Clean Guitar", "Jazz Guitar", "Muted Gtr", "Overdrive",
      "Distortion", "12-String"}},
    {"Choirs",
     {"Aah Choir", "Ooh Choir", "Boys Choir", "Vox Pad", "Breathy Vox", "Male Choir",
      "Female Choir", "Scat Voice"}},
    {"Bells & Mallets",
     {"Vibraphone", "Marimba", "Xylophone", "Glockenspiel", "Tubular Bell", "Music Box", "Celesta",
      "Kalimba"}},
    {"Percussion",
     {"Timpani", "Congas", "Bongos", "Shaker", "Tambourine", "Steel Drum", "Taiko", "Agogo"}},
    {"Drum Kits",
     {"Standard Kit", "Room Kit", "Power Kit", "Jazz Kit", "Brush Kit", "Analog Kit", "Dance Kit",
      "Orchestra Kit"}},
    {"Effects",
     {"Rain", "Thunder", "Wind", "Birds", "Telephone", "Helicopter", "Applause", "Sci-Fi Sweep"}},
    {"Woodwinds",
     {"Flute", "Piccolo", "Clarinet", "Oboe", "Bassoon", "Pan Flute", "Recorder", "Shakuhachi"}},
    {"Plucked",
     {"Harp", "Harpsichord", "Clavinet", "Banjo", "Mandolin", "Sitar", "Koto", "Dulcimer"}},
};

// Cuts a long text and fills a short one with blanks, so the result is exactly kNameLength bytes.
// In a record, a longer name would run into the sound data and a shorter one would leave zero
// bytes behind it.
std::string Name16(const std::string& text) {
  std::string name = text.substr(0, kNameLength);
  name.resize(kNameLength, ' ');
  return name;
}

// A small deterministic generator, so that every demo directory is the same.
struct Random {
  std::uint32_t state;
  std::uint8_t Next() {
    // Unsigned arithmetic wraps at 32 bits, which is defined behaviour and serves as the
    // generator's modulus.
    state = state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after very few steps.
    return static_cast<std::uint8_t>(state >> 24);
  }
};

// Positions count from 1, so position 1 is file[0]. Nothing is checked here: the caller must make
// sure that all the bytes fit before the end of the file.
void Put(std::vector<std::uint8_t>& file, long long position, const std::string& bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + (position - 1));
}

std::vector<std::uint8_t> MemoryFile(int memo) {
  // Bytes that no bank name or record covers stay zero.
  std::vector<std::uint8_t> file(velmorant::kMemoryFileLength, 0);
  for (int user = 1; user <= 2; ++user) {
    for (int bank = 1; bank <= 16; ++bank) {
      // Shifts the family list by 5 per memory file and 3 per user. Memo 2, user 2, bank 12 gives
      // (11 + 5 + 3) % 16 = 3, the Strings. The six shifts 0, 3, 5, 8, 10 and 13 differ, so a bank
      // number never gets the same family twice.
      const Family& family = kFamilies[(bank - 1 + 5 * (memo - 1) + 3 * (user - 1)) % 16];
      std::string bankName = family.bank;
      if (user == 2) bankName += " II";
      Put(file, velmorant::BankNamePosition(user, bank), Name16(bankName));
      for (int sound = 1; sound <= 8; ++sound) {
        const long long position = velmorant::RecordPosition(user, bank, sound);
        Put(file, position, Name16(family.sounds[sound - 1]));
        // The factors are spaced so that no two sounds share a seed: bank * 37 + sound is at most
        // 600, below 1009, and the user part stays far below 100003. The first sound of all gets
        // 101050.
        Random random{static_cast<std::uint32_t>(memo * 100003 + user * 1009 + bank * 37 + sound)};
        // Starts behind the name, which Put has just written.
        for (int i = kNameLength; i < kRecordLength; ++i)
          file[static_cast<std::size_t>(position - 1 + i)] = random.Next();
      }
    }
  }
  return file;
}

void Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the check must come after it to notice a full disk as
  // well as a failed open or write.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace

// Returns 2 for wrong usage, 1 when a step throws and 0 on success. Files written before a failure
// stay in the directory.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo DIR\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    // A directory that already exists is no error; files of the same names in it are overwritten.
    std::filesystem::create_directories(dir);
    const char* memoryFiles[] = {"studio.tm", "live.tm", "vintage.tm"};
    velmorant::ProgramState state;
    for (int memo = 1; memo <= 3; ++memo) {
      const std::vector<std::uint8_t> file = MemoryFile(memo);
      Write(dir / memoryFiles[memo - 1], file);
      // The table is filled from index 1, with bare file names, so nothing of DIR enters the
      // state.
      state.memoTable.memos[static_cast<std::size_t>(memo)].fileName = memoryFiles[memo - 1];
      if (memo == 1) {
        // One sound of the studio memory as a single-sound file, ready to be loaded.
        const long long p = velmorant::RecordPosition(1, 1, 1);
        // The half-open range copies one whole record, name and data: "Concert Grand", the first
        // sound of the first family.
        Write(dir / "GRAND.SND", std::vector<std::uint8_t>(file.begin() + (p - 1),
                                                           file.begin() + (p - 1 + kRecordLength)));
      }
    }
    state.memoTable.memoCount = 3;
    state.bookmarks.slots[1] = velmorant::Bookmark{1, 1, 1, 1};
    state.bookmarks.slots[2] = velmorant::Bookmark{2, 1, 4, 3};
    state.bookmarks.slots[3] = velmorant::Bookmark{3, 2, 12, 8};
    // SetupText needs the finished state, so the names, the count and the bookmarks are all set
    // before this call.
    Write(dir / "DEMO.SET", Bytes(velmorant::SetupText(state)));

    std::vector<std::uint8_t> clear(kRecordLength, 0);
    // Already padded to 16 characters, as it is copied without Name16; the rest of the record
    // stays zero.
    const std::string clearName = "   * CLEAR *    ";
    std::copy(clearName.begin(), clearName.end(), clear.begin());
    Write(dir / "clear.snd", clear);
    std::printf(
        "demo written to %s: studio.tm, live.tm, vintage.tm, GRAND.SND, clear.snd and "
        "DEMO.SET (main menu 3, then DEMO)\n",
        dir.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
