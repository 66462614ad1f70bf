#include "platform/files/file.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/failure.h"
#include "support/fault_fs.h"
#include "support/test_program.h"

namespace velmorant {
namespace {

using testing::FaultyFileSystem;
using testing::FsCall;
using testing::TestProgram;

std::string Text(const std::array<std::uint8_t, 8>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Piece by piece, as a line reader takes a file of unknown length: one read call each, the
// bytes there are, 0 only at the end, and nothing past them is touched.
TEST(FileReadSome, OneCallEachForWhatThereIsAndZeroAtTheEnd) {
  TestProgram t;
  TestProgram::WriteText(t.Dir() / "ten", "0123456789");
  FaultyFileSystem files(t.files);
  File file = File::OpenExisting(files, "ten", false);
  files.Reset();
  std::array<std::uint8_t, 8> buffer;

  buffer.fill('.');
  EXPECT_EQ(file.ReadSome(1, buffer), 8u);
  EXPECT_EQ(Text(buffer), "01234567");
  buffer.fill('.');
  EXPECT_EQ(file.ReadSome(9, buffer), 2u);
  EXPECT_EQ(Text(buffer), "89......");
  for (long long past : {11LL, 12LL, 100000LL}) {
    buffer.fill('.');
    EXPECT_EQ(file.ReadSome(past, buffer), 0u) << past;
    EXPECT_EQ(Text(buffer), "........") << past;
  }
  EXPECT_EQ(files.Calls(FsCall::kRead), 5);

  files.FailNth(FsCall::kRead, 1, EIO);
  try {
    file.ReadSome(1, buffer);
    ADD_FAILURE() << "a failed read returned";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Code(), 57);  // "Geräte-E/A-Fehler"
  }
}

}  // namespace
}  // namespace velmorant
