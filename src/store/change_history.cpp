#include "store/change_history.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "platform/failure.h"
#include "platform/files/file.h"
#include "store/done_message.h"
#include "store/journal/history_access.h"
#include "store/memory_file.h"

namespace velmorant {

namespace {

// The byte ranges that a set of changes wrote, by file, for asking whether another change's
// ranges meet any of them.
class TouchedRanges {
 public:
  void Add(const JournalEntry& e) {
    for (const JournalRange& r : e.ranges) {
      const auto length = static_cast<long long>(HistoryRangeLength(r));
      const FileIdentity& id = e.files[r.file].identity;
      spans_.insert({id.device, id.inode, r.position, r.position + length});
      longest_ = std::max(longest_, length);
    }
  }
  // The first range of `e` that meets a range added, or nullptr.
  const JournalRange* FirstTouched(const JournalEntry& e) const {
    for (const JournalRange& r : e.ranges) {
      const FileIdentity& id = e.files[r.file].identity;
      const long long end = r.position + static_cast<long long>(HistoryRangeLength(r));
      // Only a range that starts less than the longest length before this one can reach it.
      for (auto it = spans_.lower_bound({id.device, id.inode, r.position - longest_, 0});
           it != spans_.end() && it->device == id.device && it->inode == id.inode &&
           it->start < end;
           ++it) {
        if (it->end > r.position) return &r;
      }
    }
    return nullptr;
  }

 private:
  struct Span {
    std::uint64_t device;
    std::uint64_t inode;
    long long start;
    long long end;
    bool operator<(const Span& o) const {
      return std::tie(device, inode, start, end) < std::tie(o.device, o.inode, o.start, o.end);
    }
  };
  std::set<Span> spans_;
  long long longest_ = 0;
};

// "A.tm 1 03 2", "A.tm 1 03" for a bank (sound 0), the file alone for no place (user 0).
std::string PlaceText(const std::string& file, int user, int bank, int sound) {
  if (user == 0) return file;
  if (sound == 0) return BankPlaceText(file, Position{0, user, bank, 1});
  return velmorant::PlaceText(file, Position{0, user, bank, sound});
}

std::optional<RangePlace> PlaceOf(const JournalRange& r) {
  return PlaceOfRange(r.position, static_cast<long long>(HistoryRangeLength(r)));
}

std::string NameField(const JournalBytes& bytes, bool sound) {
  const std::span<const std::uint8_t> field(bytes.data(),
                                            std::min<std::size_t>(bytes.size(), kNameLength));
  if (sound) return SoundNameAsLoaded(field);
  return std::string(field.begin(), field.end());
}

// The places of a change: each range its own place, except that the ranges of a bank that
// hold its name or all eight of its records (a change of the whole bank) are one place, the
// bank, with the names of its name range (or of its first record).
std::vector<HistoryPlace> PlacesOf(const JournalEntry& e) {
  struct Bank {
    bool hasName = false;
    int records = 0;
  };
  std::map<std::tuple<int, int, int>, Bank> banks;
  for (const JournalRange& r : e.ranges) {
    const std::optional<RangePlace> place = PlaceOf(r);
    if (!place) continue;
    Bank& b = banks[{r.file, place->user, place->bank}];
    if (place->kind == RangePlace::Kind::kBankName) b.hasName = true;
    if (place->kind == RangePlace::Kind::kRecord) ++b.records;
  }
  std::vector<HistoryPlace> places;
  std::map<std::tuple<int, int, int>, std::size_t> bankPlace;
  for (const JournalRange& r : e.ranges) {
    const std::optional<RangePlace> place = PlaceOf(r);
    HistoryPlace hp;
    hp.file = r.file;
    const bool sound = place && place->kind != RangePlace::Kind::kBankName;
    hp.before = NameField(r.oldBytes, sound);
    hp.after = NameField(r.newBytes, sound);
    if (!place) {
      places.push_back(std::move(hp));
      continue;
    }
    const std::tuple<int, int, int> key{r.file, place->user, place->bank};
    const Bank& b = banks[key];
    hp.user = place->user;
    hp.bank = place->bank;
    if (!b.hasName && b.records < kSoundsPerBank) {
      hp.sound = place->sound;
      places.push_back(std::move(hp));
      continue;
    }
    const auto [at, added] = bankPlace.try_emplace(key, places.size());
    if (added) {
      places.push_back(std::move(hp));
    } else if (place->kind == RangePlace::Kind::kBankName) {
      places[at->second].before = std::move(hp.before);
      places[at->second].after = std::move(hp.after);
    }
  }
  return places;
}

// Opens each file of the history once, for reading, while a list is made.
class OpenFiles {
 public:
  explicit OpenFiles(FileSystem& fs) : fs_(fs) {}
  // The file as `f` names it when it is still that file; nullptr when it is gone or another.
  File* Same(const JournalFile& f) {
    auto it = files_.find(f.path);
    if (it == files_.end()) {
      std::optional<File> file;
      try {
        file.emplace(File::OpenExisting(fs_, f.path, false));
      } catch (const Failure&) {
        // Gone, or no longer a file that can be read: the change cannot be undone.
      }
      it = files_.emplace(f.path, std::move(file)).first;
    }
    if (!it->second || it->second->Status().identity != f.identity ||
        it->second->Status().type != FileType::kRegular)
      return nullptr;
    return &*it->second;
  }

 private:
  FileSystem& fs_;
  std::map<std::string, std::optional<File>> files_;
};

// Whether every range of the change holds its new bytes.
bool HoldsWhatItLeft(OpenFiles& files, const JournalEntry& e) {
  JournalBytes now;
  for (const JournalRange& r : e.ranges) {
    File* file = files.Same(e.files[r.file]);
    if (file == nullptr) return false;
    now.assign(r.newBytes.size(), 0);
    try {
      file->ReadAt(r.position, now);
    } catch (const Failure&) {
      return false;
    }
    if (now != r.newBytes) return false;
  }
  return true;
}

}  // namespace

std::string HistoryPlaceText(const HistoryChange& c, const HistoryPlace& place) {
  return PlaceText(c.files.at(static_cast<std::size_t>(place.file)).name, place.user, place.bank,
                   place.sound);
}

std::string RangePlaceText(const JournalEntry& e, const JournalRange& r) {
  const std::optional<RangePlace> place = PlaceOf(r);
  const std::string& file = e.files[r.file].name;
  if (!place) return file;
  return PlaceText(file, place->user, place->bank,
                   place->kind == RangePlace::Kind::kBankName ? 0 : place->sound);
}

std::optional<std::string> TouchedLater(const JournalHistory& h, std::size_t index) {
  TouchedRanges later;
  for (std::size_t j = index + 1; j < h.done; ++j) later.Add(h.changes[j]);
  const JournalEntry& e = h.changes[index];
  if (const JournalRange* r = later.FirstTouched(e)) return RangePlaceText(e, *r);
  return std::nullopt;
}

std::vector<HistoryChange> ListHistory(FileSystem& fs, Journal& journal) {
  const JournalHistory& h = journal.history;
  std::vector<HistoryChange> list;
  list.reserve(h.changes.size());
  OpenFiles files(fs);
  HistoryEntries entries(fs, journal);
  TouchedRanges later;  // the ranges of the changes in force after the one at hand
  for (std::size_t i = h.changes.size(); i > 0; --i) {
    const std::size_t index = i - 1;
    const JournalEntry& header = h.changes[index];
    HistoryChange c;
    c.index = index;
    c.function = header.function;
    c.time = HistoryTime(header);
    c.files = header.files;
    const std::optional<JournalEntry> whole = entries.Whole(index);
    if (whole) c.places = PlacesOf(*whole);
    if (index >= h.done) {
      c.state = UndoState::kUndone;
    } else if (const JournalRange* r = later.FirstTouched(header)) {
      c.state = UndoState::kTouchedLater;
      c.touchedAt = RangePlaceText(header, *r);
    } else if (!whole) {
      c.state = UndoState::kUnreadable;
    } else {
      c.state = HoldsWhatItLeft(files, *whole) ? UndoState::kUndoable : UndoState::kFileChanged;
    }
    if (index < h.done) later.Add(header);
    list.push_back(std::move(c));
  }
  // Newest first by the time of each change; an undo from the list moves a change within the
  // history, so its place there is not always the order in which the changes were made.
  std::stable_sort(list.begin(), list.end(),
                   [](const HistoryChange& a, const HistoryChange& b) { return a.time > b.time; });
  return list;
}

}  // namespace velmorant
