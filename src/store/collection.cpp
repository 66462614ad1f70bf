/*
 * Searches many memory files at once for sounds whose name contains a text, for sounds with given
 * data, or for sounds that repeat one another. Each search hands ScanCollection a visitor, which
 * takes what it needs from the image of one file at a time. The scan first walks the folder, and
 * the drives if asked, to fix the list of files, and then reads them in that order into one reused
 * image, so a visitor must copy what it keeps. Answers name a file by its index in that list,
 * which therefore must keep its order. Files that fail to read are noted and passed over.
 */
#include "store/collection.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

#include "platform/failure.h"
#include "platform/files/file.h"
#include "store/list_files.h"
#include "store/memo_tables.h"
#include "store/memory_file.h"
#include "store/name_match.h"

namespace velmorant {

namespace {

// A quarter's bank names and records, read in one call.
constexpr long long kAreaOffset = kBankNamesOffset;
// Both offsets count from the start of a quarter, so whatever lies between the bank names and the
// records is read along with them.
constexpr std::size_t kAreaLength = kRecordsEnd - kAreaOffset;

// An inode number is unique only within its device, so both take part in the order.
struct IdentityOrder {
  bool operator()(const FileIdentity& a, const FileIdentity& b) const {
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  }
};
using IdentitySet = std::set<FileIdentity, IdentityOrder>;

bool IsMemoryFileName(std::string_view name) {
  return MatchesWildcard("*.tm", name);
}

// The working folder adds no prefix: "." and "a.tm" give "a.tm", while "/m" and "/m/" both give
// "/m/a.tm".
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Lists the folders of one root, depth first, each folder's files in name order before its
// subfolders. Only folders on the root's device are entered and each folder only once (a bind
// mount can show a folder inside itself on the same device).
class Walker {
 public:
  Walker(FileSystem& fs, ScanResult& result, const ScanCallback& progress, IdentitySet& seenFiles)
      : fs_(fs), result_(result), progress_(progress), seenFiles_(seenFiles) {}

  // `path` is opened, `shown` is how names below it begin ("" for the working folder).
  // False when the callback stopped the scan.
  bool Walk(const std::string& path, const std::string& shown) {
    // A root that exists but is not a folder is reported as a path not found, the same as a
    // missing one. Neither stops the scan, so the result is still true.
    FileStatus root;
    if (const int r = fs_.PathStatus(path, root); r < 0 || root.type != FileType::kDirectory) {
      result_.unreadable.push_back({ShownFolder(shown, path), r == -ENOENT || r >= 0
                                                                  ? code::kPathNotFound
                                                                  : FailureCodeForErrno(-r)});
      return true;
    }
    device_ = root.identity.device;
    // The root counts as seen from the start, so a mount that shows it again further down is not
    // entered.
    seenFolders_.insert(root.identity);
    struct Pending {
      std::string path;
      std::string shown;
    };
    std::vector<Pending> stack{{path, shown}};
    std::vector<DirectoryItem> items;
    while (!stack.empty()) {
      // Taken off the stack by value, because adding the subfolders below may move the stack's
      // elements.
      const Pending folder = std::move(stack.back());
      stack.pop_back();
      // While folders are walked the first number stays 0 and the second is the count of files
      // found so far; ScanCollection reports the reading with the first number from 1 up.
      if (progress_ &&
          !progress_({0, static_cast<int>(result_.files.size()), ShownProgress(folder.shown)}))
        return false;
      if (const int r = fs_.ListDirectoryItems(folder.path, items); r < 0) {
        result_.unreadable.push_back(
            {ShownFolder(folder.shown, folder.path), FailureCodeForErrno(-r)});
        continue;
      }
      // The sort makes the list independent of the order the system returns. It also settles which
      // name a file with several links gets: the first one reached. Names compare by byte, so
      // "B.tm" comes before "a.tm".
      std::sort(items.begin(), items.end(),
                [](const DirectoryItem& a, const DirectoryItem& b) { return a.name < b.name; });
      std::vector<Pending> subfolders;
      for (const DirectoryItem& item : items) {
        const std::string itemPath = Joined(folder.path, item.name);
        const std::string itemShown = folder.shown + item.name;
        FileStatus status = item.status;
        if (status.type == FileType::kDirectory) {
          // The device is tested first, so a folder on another device is passed over without
          // entering the set. Such a folder is not listed as unreadable.
          if (status.identity.device == device_ && seenFolders_.insert(status.identity).second)
            subfolders.push_back({itemPath, itemShown + "/"});
          continue;
        }
        // The name is tested before a link is looked up, so a broken link is reported only when it
        // is named like a memory file.
        if (!IsMemoryFileName(item.name)) continue;
        if (status.type == FileType::kSymbolicLink) {
          // A link to a memory file counts as that file; a link to a folder is not followed.
          if (const int r = fs_.PathStatus(itemPath, status); r < 0) {
            result_.unreadable.push_back({itemShown, FailureCodeForErrno(-r)});
            continue;
          }
        }
        if (status.type == FileType::kDirectory) continue;  // a link to a folder
        if (status.type != FileType::kRegular) {
          // A named pipe, socket or device with a memory file's name is never opened by a
          // scan (it could wait for ever), and is named as a file that could not be read.
          result_.unreadable.push_back({itemShown, code::kDeviceIo});
          continue;
        }
        // By now the status of a link is that of its target, so a file reached by a link, a second
        // hard link or another root is listed once.
        if (!seenFiles_.insert(status.identity).second) continue;
        result_.files.push_back({itemShown, itemPath});
      }
      // Added in reverse because the stack gives back its last element first: subfolders a, b, c
      // go on as c, b, a. Folder a is then walked next, with everything below it, before b.
      stack.insert(stack.end(), std::make_move_iterator(subfolders.rbegin()),
                   std::make_move_iterator(subfolders.rend()));
    }
    return true;
  }

 private:
  // A folder as the progress names it: "." for the working folder, no slash at the end.
  static std::string_view ShownProgress(std::string_view shown) {
    if (shown.empty()) return ".";
    return shown.back() == '/' && shown.size() > 1 ? shown.substr(0, shown.size() - 1) : shown;
  }
  static std::string ShownFolder(const std::string& shown, const std::string& path) {
    if (!shown.empty()) return shown;
    return !path.empty() && path.back() == '/' ? path : path + "/";
  }

  FileSystem& fs_;
  ScanResult& result_;
  const ScanCallback& progress_;
  // Shared by the walkers of one scan, whereas each walker has its own set of seen folders. A
  // folder below two roots is thus walked twice, but its files are listed only under the first.
  IdentitySet& seenFiles_;
  IdentitySet seenFolders_;
  std::uint64_t device_ = 0;
};

// The result is put straight before item names, so it is either empty or ends in a slash: "Sounds"
// gives "Sounds/".
std::string ShownRoot(const std::string& folder) {
  if (folder.empty() || folder == ".") return "";
  return folder.back() == '/' ? folder : folder + "/";
}

// Copies the bytes because `p` need not be aligned for a 64-bit read. The value follows the
// machine's byte order, and so does the hash built from it.
std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// All five factors are odd, so multiplying by one modulo 2^64 maps different values to different
// values.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

// `n` must lie between 1 and 63: with 0 the right shift would be by 64, which the language leaves
// undefined.
std::uint64_t Rotl(std::uint64_t v, int n) {
  return (v << n) | (v >> (64 - n));
}
std::uint64_t Round(std::uint64_t acc, std::uint64_t input) {
  return Rotl(acc + input * kPrime2, 31) * kPrime1;
}
std::uint64_t Merge(std::uint64_t h, std::uint64_t lane) {
  return (h ^ Round(0, lane)) * kPrime1 + kPrime4;
}

}  // namespace

// The areas of the quarters lie back to back here, without the parts of the file between them.
MemoryImage::MemoryImage() : bytes_(kQuarters * kAreaLength) {}

std::span<std::uint8_t> MemoryImage::QuarterArea(int quarter) {
  return std::span(bytes_).subspan(static_cast<std::size_t>(quarter) * kAreaLength, kAreaLength);
}

// Turns the name's offset in the file into one within its quarter's area, then adds the areas
// before it. The view points into the image and shows other bytes once another file is read into
// it.
std::string_view MemoryImage::BankName(int user, int bank) const {
  const int quarter = QuarterOf(user, bank);
  const std::size_t at =
      static_cast<std::size_t>(quarter) * kAreaLength +
      static_cast<std::size_t>(BankNameOffset(user, bank) - QuarterOffset(quarter) - kAreaOffset);
  return {reinterpret_cast<const char*>(bytes_.data() + at), kNameLength};
}

// Sounds count from 1 through the whole file: index 1 is record 0 of quarter 0, and index
// kRecordsPerQuarter + 1 is record 0 of quarter 1. The index is not checked, and the span points
// into the image.
std::span<const std::uint8_t, kRecordLength> MemoryImage::Record(int soundIndex) const {
  const int quarter = (soundIndex - 1) / kRecordsPerQuarter;
  const int record = (soundIndex - 1) % kRecordsPerQuarter;
  const std::size_t at = static_cast<std::size_t>(quarter) * kAreaLength +
                         static_cast<std::size_t>(kRecordsOffset - kAreaOffset) +
                         static_cast<std::size_t>(record) * kRecordLength;
  return std::span<const std::uint8_t, kRecordLength>(bytes_.data() + at, kRecordLength);
}

// A failure part way leaves the image with a mixture of this file and the one before, and `status`
// unset, so the image may be used only after a normal return.
void ReadMemoryImage(FileSystem& fs, const std::string& path, MemoryImage& image,
                     FileStatus* status) {
  File file = File::OpenExisting(fs, path, false);
  for (int q = 0; q < kQuarters; ++q)
    file.ReadAt(FilePosition(FileOffset(QuarterOffset(q) + kAreaOffset)), image.QuarterArea(q));
  if (status) *status = file.Status();
  file.Close();
}

ScanResult ScanCollection(FileSystem& fs, const Drives& drives, const CollectionScope& scope,
                          const FileVisitor& visit, const ScanCallback& progress) {
  ScanResult result;
  IdentitySet seenFiles;
  // All roots are walked before any file is read, so the total given to visitors and progress is
  // final. A stop during the walk returns the list so far with no file visited.
  if (!Walker(fs, result, progress, seenFiles).Walk(scope.folder, ShownRoot(scope.folder))) {
    result.stopped = true;
    return result;
  }
  if (scope.drives) {
    for (const char* drive : {"A:", "B:"}) {
      std::string directory;
      try {
        directory = drives.Resolve(drive);
      } catch (const Failure&) {
        continue;  // no medium behind the letter
      }
      if (!Walker(fs, result, progress, seenFiles).Walk(directory, std::string(drive) + "/")) {
        result.stopped = true;
        return result;
      }
    }
  }

  const int found = static_cast<int>(result.files.size());
  MemoryImage image;
  FileStatus status;
  for (int i = 0; i < found; ++i) {
    const CollectionFile& file = result.files[static_cast<std::size_t>(i)];
    // Only the reading is guarded: a failure raised by the visitor ends the scan. An unreadable
    // file keeps its index in the list but gets neither a visit nor a progress call.
    try {
      ReadMemoryImage(fs, file.path, image, &status);
    } catch (const Failure& failure) {
      result.unreadable.push_back({file.name, failure.Code()});
      continue;
    }
    ++result.filesRead;
    visit(VisitedFile{i, found, status, image});
    if (progress && !progress({i + 1, found, ParentDirectory(file.name)})) {
      // A stop asked for after the last file leaves nothing out and does not count: of 10 files,
      // stopping after the 4th sets the flag, after the 10th it does not.
      result.stopped = i + 1 < found;
      break;
    }
  }
  return result;
}

CollectionAnswers FindByName(FileSystem& fs, const Drives& drives, const CollectionScope& scope,
                             std::string_view piece, const ScanCallback& progress) {
  CollectionAnswers answers;
  const std::string_view text = TrimmedSearchText(piece);
  // A text that is empty once trimmed returns no answers without touching the disk.
  if (text.empty()) return answers;
  answers.scan = ScanCollection(
      fs, drives, scope,
      [&](const VisitedFile& f) {
        for (int index = 1; index <= kSoundsPerMemo; ++index) {
          const auto record = f.image.Record(index);
          const std::string name = SoundNameAsLoaded(record.first<kNameLength>());
          if (!ContainsFolded(name, text)) continue;
          const Position at = SoundAt(0, index);
          answers.sounds.push_back({f.index, at.user, at.bank, at.sound, name});
        }
      },
      progress);
  return answers;
}

CollectionAnswers FindByData(FileSystem& fs, const Drives& drives, const CollectionScope& scope,
                             std::span<const std::uint8_t, kSoundDataLength> data,
                             const std::optional<SoundOrigin>& origin,
                             const ScanCallback& progress) {
  CollectionAnswers answers;
  answers.scan = ScanCollection(
      fs, drives, scope,
      [&](const VisitedFile& f) {
        // The origin is known by its file's identity, so it is left out under whatever name the
        // scan reached it. Only that one place is skipped; a copy elsewhere in the same file is an
        // answer.
        const bool originFile = origin && origin->file == f.status.identity;
        for (int index = 1; index <= kSoundsPerMemo; ++index) {
          if (originFile && index == origin->soundIndex) continue;
          const auto record = f.image.Record(index);
          if (std::memcmp(record.data() + kSoundDataOffset, data.data(), kSoundDataLength) != 0)
            continue;
          const Position at = SoundAt(0, index);
          answers.sounds.push_back({f.index, at.user, at.bank, at.sound,
                                    SoundNameAsLoaded(record.first<kNameLength>())});
        }
      },
      progress);
  return answers;
}

// Takes the data in blocks of 32 bytes over four lanes, then in words of 8, then singly: 110 bytes
// would be three blocks, one word and six bytes. The unsigned arithmetic is meant to wrap.
std::uint64_t SoundDataHash(std::span<const std::uint8_t, kSoundDataLength> data) {
  const std::uint8_t* p = data.data();
  const std::uint8_t* const end = p + data.size();
  std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  for (; p + 32 <= end; p += 32) {
    lanes[0] = Round(lanes[0], Load64(p));
    lanes[1] = Round(lanes[1], Load64(p + 8));
    lanes[2] = Round(lanes[2], Load64(p + 16));
    lanes[3] = Round(lanes[3], Load64(p + 24));
  }
  std::uint64_t h = Rotl(lanes[0], 1) + Rotl(lanes[1], 7) + Rotl(lanes[2], 12) + Rotl(lanes[3], 18);
  for (const std::uint64_t lane : lanes) h = Merge(h, lane);
  h += static_cast<std::uint64_t>(data.size());
  for (; p + 8 <= end; p += 8) h = Rotl(h ^ Round(0, Load64(p)), 27) * kPrime1 + kPrime4;
  for (; p < end; ++p) h = Rotl(h ^ (*p * kPrime5), 11) * kPrime1;
  // These last steps carry the low bits into the high ones and back, which matters because
  // FindDuplicates keeps only the upper 56 bits.
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

// The last four bytes hold the place, most significant first: 0, 0, 1, 44 give 300.
std::uint32_t DuplicateGroups::Entry::Place() const {
  std::uint32_t place = 0;
  for (std::size_t i = bytes.size() - 4; i < bytes.size(); ++i) place = place << 8 | bytes[i];
  return place;
}

// Undoes the numbering of FindDuplicates: place 2 * kSoundsPerMemo + 4 is file 2, sound 5. The
// places come out in rising order because the entries of a run are sorted by place.
std::vector<SoundPlace> DuplicateGroups::Group(std::size_t g) const {
  std::vector<SoundPlace> places;
  for (std::uint32_t i = runs[g].begin; i < runs[g].end; ++i) {
    const std::uint32_t place = sorted[i].Place();
    places.push_back(
        {static_cast<int>(place / kSoundsPerMemo), static_cast<int>(place % kSoundsPerMemo) + 1});
  }
  return places;
}

DuplicateGroups FindDuplicates(FileSystem& fs, const Drives& drives, const CollectionScope& scope,
                               const ScanCallback& progress) {
  using Entry = DuplicateGroups::Entry;
  constexpr std::size_t kHashBytes = 7;
  // Seven hash bytes and four place bytes without padding; the byte positions used below depend on
  // this split.
  static_assert(sizeof(Entry) == 11);
  DuplicateGroups groups;
  std::vector<Entry>& entries = groups.sorted;
  groups.scan = ScanCollection(
      fs, drives, scope,
      [&](const VisitedFile& f) {
        // Reserves once, at the first file read, for every file found, so the entries need not be
        // moved as they grow.
        if (entries.capacity() == 0)
          entries.reserve(static_cast<std::size_t>(f.filesFound) * kSoundsPerMemo);
        for (int index = 1; index <= kSoundsPerMemo; ++index) {
          const std::uint64_t h = SoundDataHash(f.image.SoundData(index));
          // One number for file and sound, which sorts by file first. It has to fit 32 bits, which
          // bounds the files to 2^32 / kSoundsPerMemo.
          const std::uint32_t place = static_cast<std::uint32_t>(f.index) * kSoundsPerMemo +
                                      static_cast<std::uint32_t>(index - 1);
          Entry e;
          for (std::size_t i = 0; i < kHashBytes; ++i)
            e.bytes[i] = static_cast<std::uint8_t>(h >> (56 - 8 * i));
          for (std::size_t i = 0; i < 4; ++i)
            e.bytes[kHashBytes + i] = static_cast<std::uint8_t>(place >> (24 - 8 * i));
          entries.push_back(e);
        }
      },
      progress);
  // The entry's first 8 bytes as one number (most significant first) and its last 3.
  const auto head = [](const Entry& e) {
    std::uint64_t v = 0;
    std::memcpy(&v, e.bytes.data(), sizeof v);
    // Makes the first byte the most significant on either kind of machine: bytes 01 02 ... 08
    // become 0x0102...08, so comparing numbers orders the entries as their bytes do.
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  };
  const auto tail = [](const Entry& e) {
    return static_cast<std::uint32_t>(e.bytes[8]) << 16 |
           static_cast<std::uint32_t>(e.bytes[9]) << 8 | e.bytes[10];
  };
  // The head ends with the top byte of the place and the tail holds the rest, so equal hashes fall
  // in order of place and a run begins with its lowest one.
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    const std::uint64_t ha = head(a);
    const std::uint64_t hb = head(b);
    return ha != hb ? ha < hb : tail(a) < tail(b);
  });
  // The runs of equal hashes with two sounds or more, ordered by their first place.
  for (std::size_t i = 0; i < entries.size();) {
    // The shift by 8 drops the place's top byte from the head and leaves the 56 hash bits. Hashes
    // 5, 5, 7, 9, 9, 9 give the runs 0 to 2 and 3 to 6, each end exclusive; the single 7 gives
    // none.
    std::size_t j = i + 1;
    while (j < entries.size() && (head(entries[j]) ^ head(entries[i])) >> 8 == 0) ++j;
    if (j - i > 1)
      groups.runs.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
    i = j;
  }
  // Only the runs are moved, since they hold indexes into the entries, which must stay as sorted.
  // Groups then follow the order of the file list instead of that of the hashes.
  std::sort(groups.runs.begin(), groups.runs.end(),
            [&](const DuplicateGroups::Run& a, const DuplicateGroups::Run& b) {
              return entries[a.begin].Place() < entries[b.begin].Place();
            });
  return groups;
}

}  // namespace velmorant
