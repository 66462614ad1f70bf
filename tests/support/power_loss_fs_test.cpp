// The power-loss double keeps what its model says survives, and nothing else: the crash matrix
// proves nothing if the double keeps unflushed bytes or loses flushed ones.

#include "support/power_loss_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace velmorant::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A failed ASSERT here leaves only this helper; the calling test runs on to its own checks.
void Write(PowerLossFileSystem& disk, int fd, const std::string& text, long long offset) {
  ASSERT_EQ(disk.WriteAt(fd, text.data(), text.size(), offset), static_cast<long>(text.size()));
}

TEST(PowerLossFileSystem, KeepsFlushedBytesAndLosesTheRest) {
  PowerLossFileSystem disk;
  disk.Put("old.tm", Text("aaaa"));
  const int fd = disk.Open("old.tm", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  Write(disk, fd, "bb", 0);
  ASSERT_EQ(disk.Sync(fd), 0);
  // Written after the flush, so "cc" is in the live bytes but not in the durable ones.
  Write(disk, fd, "cc", 2);
  EXPECT_EQ(disk.Live("old.tm"), Text("bbcc"));
  EXPECT_EQ(disk.Durable("/work/old.tm"), Text("bbaa"));

  disk.Restart();
  EXPECT_EQ(disk.Live("old.tm"), Text("bbaa"));
  // The null buffer is not touched, because the unknown descriptor is refused before any copy.
  EXPECT_EQ(disk.ReadAt(fd, nullptr, 1, 0), -EBADF) << "no descriptor survives";
}

TEST(PowerLossFileSystem, ANewNameSurvivesItsFileFlushOrItsDirectoryFlush) {
  PowerLossFileSystem disk;
  const int named = disk.Open("named", O_WRONLY | O_CREAT, 0600);
  Write(disk, named, "z", 0);
  // This flush must come before the other two files are created, or it would make their names
  // durable as well and the test could not tell the two ways apart.
  ASSERT_EQ(disk.SyncDirectory("/work"), 0);
  const int flushed = disk.Open("flushed", O_WRONLY | O_CREAT, 0600);
  Write(disk, flushed, "y", 0);
  ASSERT_EQ(disk.Sync(flushed), 0);
  const int lost = disk.Open("lost", O_WRONLY | O_CREAT, 0600);
  Write(disk, lost, "x", 0);

  disk.Restart();
  FileStatus status;
  EXPECT_EQ(disk.PathStatus("lost", status), -ENOENT);
  EXPECT_EQ(disk.Live("flushed"), Text("y"));
  ASSERT_EQ(disk.PathStatus("named", status), 0) << "the directory flush kept the name";
  EXPECT_EQ(status.size, 0) << "but not the unflushed byte";
}

TEST(PowerLossFileSystem, ARenameSurvivesOnlyOnceItsDirectoryIsFlushed) {
  for (bool flushDirectory : {false, true}) {
    PowerLossFileSystem disk;
    disk.Put("old", Text("old"));
    disk.Put("new", Text("new"));
    // Both names were durable beforehand, so without a directory flush the restart has to bring
    // back both, each with its own bytes.
    ASSERT_EQ(disk.Rename("new", "old"), 0);
    EXPECT_EQ(disk.Live("old"), Text("new"));
    if (flushDirectory) {
      // A directory flushed through a descriptor of its own, as a file replaced beside it is.
      const int dir = disk.Open("/work", O_RDONLY | O_DIRECTORY, 0);
      ASSERT_GE(dir, 0);
      ASSERT_EQ(disk.Sync(dir), 0);
      ASSERT_EQ(disk.Close(dir), 0);
    }
    disk.Restart();
    EXPECT_EQ(disk.Live("old"), Text(flushDirectory ? "new" : "old")) << flushDirectory;
    // After the flush "new" is gone from the disk, and Live returns empty bytes for a missing
    // name.
    EXPECT_EQ(disk.Live("new"), flushDirectory ? Bytes{} : Text("new")) << flushDirectory;
  }
}

TEST(PowerLossFileSystem, AfterTheNthCallEveryCallFailsAndChangesNothing) {
  PowerLossFileSystem disk;
  disk.Put("f", Text("ab"));
  const int fd = disk.Open("f", O_RDWR, 0);
  int losses = 0;
  // Arming the loss sets the count to zero, so the Open above is not one of the two calls.
  disk.LoseAfter(2, [&losses] { ++losses; });
  Write(disk, fd, "x", 0);      // call 1
  ASSERT_EQ(disk.Sync(fd), 0);  // call 2
  EXPECT_EQ(disk.WriteAt(fd, "y", 1, 1), -EIO);
  EXPECT_EQ(disk.Sync(fd), -EIO);
  EXPECT_EQ(disk.Open("g", O_WRONLY | O_CREAT, 0600), -EIO);
  EXPECT_EQ(losses, 1) << "the power fails once";
  EXPECT_TRUE(disk.PowerLost());
  // The three failed calls above are not counted.
  EXPECT_EQ(disk.Calls(), 2);
  disk.Restart();
  // "x" was written and flushed within the two calls allowed, so "ab" became "xb"; the "y" came
  // too late.
  EXPECT_EQ(disk.Live("f"), Text("xb"));
  FileStatus status;
  EXPECT_EQ(disk.PathStatus("g", status), -ENOENT);
}

TEST(PowerLossFileSystem, AKillKeepsEverythingWritten) {
  PowerLossFileSystem disk;
  disk.Put("f", Text("ab"));
  const int fd = disk.Open("f", O_RDWR, 0);
  // Neither this write nor the new file below is flushed, so what is found later is owed to
  // kWritten alone.
  Write(disk, fd, "x", 1);
  const int created = disk.Open("new", O_WRONLY | O_CREAT | O_APPEND, 0600);
  Write(disk, created, "1", 0);
  Write(disk, created, "2", 0);  // appended, whatever the offset
  disk.Restart(PowerLossFileSystem::Survives::kWritten);
  EXPECT_EQ(disk.Live("f"), Text("ax"));
  EXPECT_EQ(disk.Live("new"), Text("12"));
}

TEST(PowerLossFileSystem, AWriteTheCutFallsInLeavesItsFirstHalf) {
  for (bool tear : {false, true}) {
    PowerLossFileSystem disk;
    disk.Put("f", Text("...."));
    const int fd = disk.Open("f", O_RDWR, 0);
    // With a count of 0, the cut falls in the very next call, the first write.
    disk.LoseAfter(0, {}, tear);
    EXPECT_EQ(disk.WriteAt(fd, "abcd", 4, 0), -EIO);
    EXPECT_EQ(disk.WriteAt(fd, "abcd", 4, 0), -EIO) << "only the write the cut falls in";
    disk.Restart(PowerLossFileSystem::Survives::kWritten);
    // Half of "abcd" is 2 bytes, so "...." becomes "ab.."; a second torn write would have left the
    // same bytes, so only the -EIO is checked for it.
    EXPECT_EQ(disk.Live("f"), Text(tear ? "ab.." : "....")) << tear;
  }
}

}  // namespace
}  // namespace velmorant::testing
