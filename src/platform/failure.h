#pragma once
// Failures end every operation and are carried to the error screen, which shows the failure
// code, the location number and the German message of the code.

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmorant {

namespace code {
inline constexpr int kIllegalCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kBadIndex = 9;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kInternal = 51;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kMediumFailure = 72;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace code

// Location numbers: 100 inside the screen and keyboard routines or the position computation,
// 0 anywhere else.
inline constexpr int kLocationRoutines = 100;
inline constexpr int kLocationProgram = 0;

class Failure : public std::runtime_error {
 public:
  explicit Failure(int failureCode, int locationNumber = kLocationProgram);
  int Code() const { return code_; }
  int Location() const { return location_; }

 private:
  int code_;
  int location_;
};

// The German message of a failure code; empty for a code outside the message table.
std::string_view FailureMessage(int failureCode);

// The failure code for an operating-system error number.
int FailureCodeForErrno(int errorNumber);

}  // namespace velmorant
