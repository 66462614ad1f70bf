#pragma once
// The collection: every memory file (*.tm, letters in any case) in a folder and below it, and
// then, when asked, on the mounted drives A: and B:. A scan first lists the folders, then reads
// each file once, whole names and records in one call per quarter, and hands it to a visitor
// while no other file is open. Links to folders are not followed and no folder of another file
// system is entered, so a link loop or a mounted tree never makes the scan go round or wander
// off; a file reached under two names (a hard link, a link to a file) is read once. Files and
// folders that cannot be read are named at the end and do not stop the scan. Between two
// folders and between two files the scan reports its progress and asks whether to go on.
//
// Names here are the program's (code-page-850 text, as FileSystem takes them).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "store/memory_layout.h"
#include "store/position.h"

namespace velmorant {

// Where a scan looks: a folder and everything below it on its own file system, then the drives.
struct CollectionScope {
  std::string folder = ".";
  bool drives = false;  // then the media of A: and B: (a drive without one is passed over)
};

// A memory file of the collection.
struct CollectionFile {
  // As the user names it: the path below the scanned folder when that is ".", else the
  // folder's path and then that; "A:/..." or "B:/..." on a drive.
  std::string name;
  std::string path;  // as it is opened
};

// A file or folder the scan could not read, and the failure code of why.
struct UnreadablePlace {
  std::string name;  // a folder's name ends with '/'
  int failureCode = 0;
};

struct ScanProgress {
  int filesDone = 0;
  int filesFound = 0;
  std::string_view folder;  // the folder being listed, or that of the file just read
};
// Called between two folders and between two files; false stops the scan.
using ScanCallback = std::function<bool(const ScanProgress&)>;

// The names and records of one memory file as the scan read them. A file shorter than the
// layout reads as zeros past its end, as the program loads every memory file.
class MemoryImage {
 public:
  MemoryImage();
  // The 16 bytes of a bank's name, for user 1-2 and bank 1-16.
  std::string_view BankName(int user, int bank) const;
  // The record of sound index 1-256 (its name field, then its data).
  std::span<const std::uint8_t, kRecordLength> Record(int soundIndex) const;
  std::span<const std::uint8_t, kSoundDataLength> SoundData(int soundIndex) const {
    return Record(soundIndex).subspan<kSoundDataOffset, kSoundDataLength>();
  }
  // The buffer of quarter 0-3 that one read fills: its bank names and its records.
  std::span<std::uint8_t> QuarterArea(int quarter);

 private:
  std::vector<std::uint8_t> bytes_;
};

// What a scan found: every file in scan order (a folder's files in name order, then its
// subfolders in name order, depth first), what could not be read, and whether it was stopped.
struct ScanResult {
  std::vector<CollectionFile> files;
  std::vector<UnreadablePlace> unreadable;
  int filesRead = 0;
  bool stopped = false;
};

// One file as read: its index in ScanResult::files, how many files were found, what it is.
struct VisitedFile {
  int index = 0;
  int filesFound = 0;
  const FileStatus& status;
  const MemoryImage& image;
};
using FileVisitor = std::function<void(const VisitedFile&)>;

ScanResult ScanCollection(FileSystem& fs, const Drives& drives, const CollectionScope& scope,
                          const FileVisitor& visit, const ScanCallback& progress = {});

// A sound found in the collection.
struct CollectionSound {
  int file = 0;  // index in ScanResult::files
  int user = 0;
  int bank = 0;
  int sound = 0;
  std::string name;  // the name as loaded (bytes below 32 as blanks)
};

struct CollectionAnswers {
  ScanResult scan;
  std::vector<CollectionSound> sounds;  // in scan order
};

// Every sound whose name holds the piece by the Search rule (store/name_match.h); `piece` is
// trimmed first, and a blank piece finds nothing.
CollectionAnswers FindByName(FileSystem& fs, const Drives& drives, const CollectionScope& scope,
                             std::string_view piece, const ScanCallback& progress = {});

// A sound's place in one file, to be left out of an answer.
struct SoundOrigin {
  FileIdentity file;
  int soundIndex = 0;
};
// Every sound whose data (the record without its name) equals `data`; the sound at `origin`
// itself is left out.
CollectionAnswers FindByData(FileSystem& fs, const Drives& drives, const CollectionScope& scope,
                             std::span<const std::uint8_t, kSoundDataLength> data,
                             const std::optional<SoundOrigin>& origin,
                             const ScanCallback& progress = {});

// Groups of sounds with equal data. Each sound is kept as 56 bits of a hash of its data and its
// place (11 bytes), so nothing is read twice and the memory grows by 2.8 KB per file; sounds
// count as equal when those bits are (two different sounds among a million do so with a
// chance of about 1 in 100,000).
struct SoundPlace {
  int file = 0;
  int soundIndex = 0;
  bool operator==(const SoundPlace&) const = default;
};
struct DuplicateGroups {
  ScanResult scan;
  std::size_t GroupCount() const { return runs.size(); }
  // The places of group g (0 to GroupCount() - 1) in scan order; the groups are in the order of
  // their first sound.
  std::vector<SoundPlace> Group(std::size_t g) const;

  // Every sound read as 11 bytes, compared as bytes: the upper 56 bits of its hash, then its
  // place as file * 256 + sound index - 1 (which is also the scan order), both most significant
  // first; sorted.
  struct Entry {
    std::array<std::uint8_t, 11> bytes;
    std::uint32_t Place() const;
  };
  // A group: the entries `begin` up to `end` of `sorted`.
  struct Run {
    std::uint32_t begin;
    std::uint32_t end;
  };
  std::vector<Entry> sorted;
  std::vector<Run> runs;
};
DuplicateGroups FindDuplicates(FileSystem& fs, const Drives& drives, const CollectionScope& scope,
                               const ScanCallback& progress = {});

// The 64-bit hash of a sound's data; FindDuplicates groups by its upper 56 bits.
std::uint64_t SoundDataHash(std::span<const std::uint8_t, kSoundDataLength> data);

// Reads one memory file whole as a scan does (53 when it does not exist; nothing is created).
void ReadMemoryImage(FileSystem& fs, const std::string& path, MemoryImage& image,
                     FileStatus* status = nullptr);

}  // namespace velmorant
