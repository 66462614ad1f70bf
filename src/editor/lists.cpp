/*
 * Builds the three place lists of the editor (search hits, sounds of equal data, the comparison of
 * two memos) and shows them in the list screen. The two data lists read the records of the memos'
 * files into memory, make one SoundData per sound, sort these so that equal data stands together
 * and walk the runs. Both depend on the order inside a run, which SortByData fixes by memo and
 * then index. The finished ListView goes to ShowPlaces, where Enter moves the editor's cursor.
 */
#include "editor/lists.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/search.h"
#include "platform/files/file.h"
#include "shell/screen.h"
#include "store/memory_file.h"
#include "store/memory_layout.h"
#include "store/name_match.h"
#include "store/open_file.h"
#include "store/program.h"

namespace velmorant {

namespace {

// Two ways of counting the same bytes, by quarters and by sounds; the assertion keeps the index
// arithmetic in DataOf within the buffer that ReadMemoRecords fills.
constexpr std::size_t kMemoRecordsLength = kQuarters * kQuarterRecordsLength;
static_assert(kMemoRecordsLength == std::size_t{kSoundsPerMemo} * kRecordLength);

// File name and sound name come from the memo table in memory, while the data lists compare bytes
// read from the file. The position's memo must be a valid index of the table, as it is not checked
// here.
ListLine LineAt(const MemoTable& table, const Position& at, std::string about) {
  const Memo& m = table.memos[static_cast<std::size_t>(at.memo)];
  ListLine line;
  line.memo = at.memo;
  line.file = m.fileName;
  line.user = at.user;
  line.bank = at.bank;
  line.sound = at.sound;
  line.name = m.SoundName(at);
  line.about = std::move(about);
  return line;
}

// The records of every sound of a memo's file in SoundIndex order: the four quarters' runs of
// 64 records, one read each. The file is opened for reading only and must exist.
std::vector<std::uint8_t> ReadMemoRecords(Program& p, const std::string& fileName) {
  // Sized in full at the start, because each quarter is read straight into its own slice: quarter
  // 2 begins 2 * 64 = 128 records in.
  std::vector<std::uint8_t> records(kMemoRecordsLength);
  File file = OpenExistingFile(p, fileName, false);
  for (int q = 0; q < kQuarters; ++q)
    ReadQuarterRecords(
        file, q, std::span(records).subspan(q * kQuarterRecordsLength, kQuarterRecordsLength));
  // Closed before returning, so the file is not held open while the next one is read or the list
  // is on the screen.
  file.Close();
  return records;
}

// One sound's data among the records read, with a hash of it to sort by.
struct SoundData {
  // Points into a buffer returned by ReadMemoRecords and owns nothing, so that buffer must outlive
  // the sorting and the walk over the runs.
  const std::uint8_t* data;
  std::size_t hash;
  // The memo's number in DuplicatesList, but only a side, 0 or 1, in CompareList.
  int memo;
  int index;  // SoundIndex 1-256
};

SoundData DataOf(const std::vector<std::uint8_t>& records, int memo, int index) {
  // The index counts from 1, so sound 1 starts at record 0 and sound 256 at record 255. Adding
  // kSoundDataOffset moves from the record's start to the data that is compared.
  const std::uint8_t* data =
      records.data() + static_cast<std::size_t>(index - 1) * kRecordLength + kSoundDataOffset;
  const std::string_view bytes(reinterpret_cast<const char*>(data), kSoundDataLength);
  return {data, std::hash<std::string_view>{}(bytes), memo, index};
}

bool SameData(const SoundData& a, const SoundData& b) {
  // Unequal hashes settle most comparisons cheaply, but equal hashes prove nothing, so the bytes
  // decide.
  return a.hash == b.hash && std::memcmp(a.data, b.data, kSoundDataLength) == 0;
}

// Sorts equal data next to each other, each run in scan order (memo, then SoundIndex).
void SortByData(std::vector<SoundData>& sounds) {
  std::ranges::sort(sounds, [](const SoundData& a, const SoundData& b) {
    // Ordering by hash first avoids most byte comparisons. The resulting order of the runs means
    // nothing to a user, which is why DuplicatesList sorts its groups again.
    if (a.hash != b.hash) return a.hash < b.hash;
    // Different data with the same hash must still be separated here, or one group could be split
    // into several runs.
    if (const int c = std::memcmp(a.data, b.data, kSoundDataLength); c != 0) return c < 0;
    if (a.memo != b.memo) return a.memo < b.memo;
    return a.index < b.index;
  });
}

// The runs [first, last) of equal data in sorted sounds.
template <typename Each>
void ForEachRun(const std::vector<SoundData>& sounds, Each each) {
  // Each run holds at least one sound, and runs of one are passed on too: CompareList needs them
  // for sounds found on one side only. Comparing with the first sound is enough because the input
  // is sorted.
  for (std::size_t first = 0; first < sounds.size();) {
    std::size_t last = first + 1;
    while (last < sounds.size() && SameData(sounds[first], sounds[last])) ++last;
    each(first, last);
    first = last;
  }
}

std::string Count(std::size_t n) {
  return std::to_string(n);
}

// "1 group", "3 groups".
std::string Counted(std::size_t n, std::string_view what) {
  return Count(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

}  // namespace

ListView HitsList(const ProgramState& state) {
  const std::vector<Position> hits = AllSearchHits(state.memoTable, state.editor.searchText);
  const std::string_view text = TrimmedSearchText(state.editor.searchText);
  ListView view;
  view.title = "All hits";
  view.heading = "Names holding \"" + std::string(text) + "\": " + Count(hits.size());
  view.lines.reserve(hits.size());
  // Hits keep the order in which AllSearchHits gave them, and their numbers start at 1.
  for (std::size_t i = 0; i < hits.size(); ++i)
    view.lines.push_back(LineAt(state.memoTable, hits[i], "hit " + Count(i + 1)));
  return view;
}

ListView DuplicatesList(Program& p) {
  const MemoTable& table = p.state.memoTable;
  // One buffer per memo, kept until the function ends because the SoundData point into them. When
  // the outer vector grows it moves the inner ones, which keep their storage, so earlier pointers
  // stay valid.
  std::vector<std::vector<std::uint8_t>> records;
  std::vector<SoundData> sounds;
  int memosRead = 0;
  for (int memo = 1; memo <= std::min(table.memoCount, kMaxMemos); ++memo) {
    if (!HoldsFile(table, memo)) continue;
    records.push_back(ReadMemoRecords(p, table.memos[static_cast<std::size_t>(memo)].fileName));
    ++memosRead;
    for (int index = 1; index <= kSoundsPerMemo; ++index)
      sounds.push_back(DataOf(records.back(), memo, index));
  }
  SortByData(sounds);

  struct Group {
    std::size_t first, last;
  };
  std::vector<Group> groups;
  ForEachRun(sounds, [&](std::size_t first, std::size_t last) {
    // A run of one sound has no duplicate and is left out.
    if (last - first >= 2) groups.push_back({first, last});
  });
  // Largest first; groups of one size in the scan order of their first sound.
  std::ranges::sort(groups, [&](const Group& a, const Group& b) {
    // Two groups never share their first sound, so the comparison leaves no ties and the order is
    // the same on every call.
    if (a.last - a.first != b.last - b.first) return a.last - a.first > b.last - b.first;
    const SoundData& x = sounds[a.first];
    const SoundData& y = sounds[b.first];
    return x.memo != y.memo ? x.memo < y.memo : x.index < y.index;
  });

  // Counts every member of a group, the first included: groups of 3 and 2 give 5 sounds, which is
  // also the number of lines.
  std::size_t inGroups = 0;
  for (const Group& g : groups) inGroups += g.last - g.first;
  ListView view;
  view.title = "Duplicates";
  view.heading = "Sounds of equal data in " + Counted(static_cast<std::size_t>(memosRead), "memo") +
                 ": " + Counted(groups.size(), "group") + ", " + Counted(inGroups, "sound");
  view.lines.reserve(inGroups);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::string about =
        "group " + Count(g + 1) + ": " + Count(groups[g].last - groups[g].first) + " sounds";
    for (std::size_t i = groups[g].first; i < groups[g].last; ++i)
      view.lines.push_back(LineAt(table, SoundAt(sounds[i].memo, sounds[i].index), about));
  }
  return view;
}

ListView CompareList(Program& p, int here, int there) {
  const MemoTable& table = p.state.memoTable;
  // Checked before either file is opened, since both numbers index the memo table below.
  // CompareMemos has already made this check for its own call.
  if (!HoldsFile(table, here) || !HoldsFile(table, there)) throw Failure(code::kBadIndex);
  const std::vector<std::uint8_t> hereRecords =
      ReadMemoRecords(p, table.memos[static_cast<std::size_t>(here)].fileName);
  const std::vector<std::uint8_t> thereRecords =
      ReadMemoRecords(p, table.memos[static_cast<std::size_t>(there)].fileName);
  // The two memos are told apart by their side (0 here, 1 there), not by their numbers.
  std::vector<SoundData> sounds;
  sounds.reserve(2 * kSoundsPerMemo);
  for (int index = 1; index <= kSoundsPerMemo; ++index) {
    sounds.push_back(DataOf(hereRecords, 0, index));
    sounds.push_back(DataOf(thereRecords, 1, index));
  }
  SortByData(sounds);

  // Per sound of `here`: the first place of its data in `there` (0 for none) and how many;
  // per sound of `there`: whether its data is in `here`.
  std::vector<int> firstThere(kSoundsPerMemo + 1, 0);
  // All three tables are indexed by SoundIndex directly, so they have one element more than there
  // are sounds and element 0 stays unused.
  std::vector<std::size_t> placesThere(kSoundsPerMemo + 1, 0);
  std::vector<bool> thereInHere(kSoundsPerMemo + 1, false);
  ForEachRun(sounds, [&](std::size_t first, std::size_t last) {
    // Within a run the sounds of `here` come first (side 0), each side in SoundIndex order.
    std::size_t split = first;
    while (split < last && sounds[split].memo == 0) ++split;
    // Take a run with sounds 5 and 9 of `here` and 7 and 12 of `there`. Both 5 and 9 get
    // firstThere 7 and placesThere 2, and 7 and 12 are marked as present in `here`.
    for (std::size_t i = first; i < split; ++i) {
      const auto index = static_cast<std::size_t>(sounds[i].index);
      firstThere[index] = split < last ? sounds[split].index : 0;
      placesThere[index] = last - split;
    }
    for (std::size_t i = split; i < last; ++i)
      thereInHere[static_cast<std::size_t>(sounds[i].index)] = split > first;
  });

  ListView view;
  // Titles have an even length, so that the title line keeps its 80 columns.
  view.title = "Comparison";
  // The first two counts are of sounds in `here` and add up to kSoundsPerMemo. Two equal sounds in
  // `here` with one match in `there` count as two in both.
  std::size_t inBoth = 0, onlyHere = 0, onlyThere = 0;
  for (int index = 1; index <= kSoundsPerMemo; ++index) {
    const auto i = static_cast<std::size_t>(index);
    std::string about = "only here";
    if (firstThere[i] != 0) {
      const Position at = SoundAt(there, firstThere[i]);
      about = "in both, there " + SoundPlaceText(at.user, at.bank, at.sound);
      // Only the first match is written out; with three places there, the text ends in " +2".
      if (placesThere[i] > 1) about += " +" + Count(placesThere[i] - 1);
      ++inBoth;
    } else {
      ++onlyHere;
    }
    view.lines.push_back(LineAt(table, SoundAt(here, index), std::move(about)));
  }
  for (int index = 1; index <= kSoundsPerMemo; ++index) {
    // Data in both memos already has its line from the loop above, so only the remaining sounds of
    // `there` follow.
    if (thereInHere[static_cast<std::size_t>(index)]) continue;
    view.lines.push_back(LineAt(table, SoundAt(there, index), "only there"));
    ++onlyThere;
  }
  view.heading = "In both " + Count(inBoth) + ", only here " + Count(onlyHere) + ", only there " +
                 Count(onlyThere) + "  (memo " + Count(static_cast<std::size_t>(here)) +
                 " / memo " + Count(static_cast<std::size_t>(there)) + " " +
                 table.memos[static_cast<std::size_t>(there)].fileName + ")";
  return view;
}

void ListAllHits(Program& p) {
  // Without a search text there is nothing to list, so the key falls back to the ordinary search.
  if (TrimmedSearchText(p.state.editor.searchText).empty()) {
    SearchSounds(p);
    return;
  }
  ShowAllHits(p);
}

void ShowAllHits(Program& p) {
  ListView view = HitsList(p.state);
  ShowPlaces(p, view);
}

void ShowDuplicates(Program& p) {
  ListView view = DuplicatesList(p);
  ShowPlaces(p, view);
}

void CompareMemos(Program& p) {
  const MemoTable& table = p.state.memoTable;
  const int here = p.state.editor.memo;
  // With no file in the current memo there is nothing to compare, and the key does nothing.
  if (!HoldsFile(table, here)) return;
  int there = 0;
  // Repeats until the answer is 0 or another loaded memo. An entry of 2.5 fails the floor test
  // instead of being cut to memo 2, and the current memo's own number is refused.
  while (true) {
    MessageLine(p, "");
    p.Screen().Locate(23, 1);
    const double entry = PromptNumber(p, "Compare with Memo No. (1-10, 0=End) :");
    if (entry == 0) {
      MessageLine(p, "");
      return;
    }
    // Another loaded memo; anything else is asked again.
    if (entry == std::floor(entry) && HoldsFile(table, static_cast<int>(entry)) &&
        static_cast<int>(entry) != here) {
      there = static_cast<int>(entry);
      break;
    }
    p.console.Beep();
  }
  // Clears the prompt before the two files are read.
  MessageLine(p, "");
  ListView view = CompareList(p, here, there);
  ShowPlaces(p, view);
}

}  // namespace velmorant
