/*
 * Gives failures a numeric code and translates to and from it: system errno values become codes, a
 * Failure carries a code as an exception, and a code is turned into the German text for the user.
 * The exception's own what() text holds just the number, as in "failure 25"; the readable message
 * has to be fetched separately by code.
 */
#include "platform/failure.h"

#include <cerrno>

namespace velmorant {

Failure::Failure(int failureCode, int locationNumber)
    : std::runtime_error("failure " + std::to_string(failureCode)),
      code_(failureCode),
      location_(locationNumber) {}

// The messages are code page 850 bytes: \x81 is u-umlaut, \x84 a-umlaut, \x94 o-umlaut,
// \x9a capital U-umlaut, \xe1 sharp s.
std::string_view FailureMessage(int failureCode) {
  // The views point at string literals, so they stay valid for the whole run and need no copy.
  switch (failureCode) {
    case 5:
      return "Unzul\x84ssiger Funktionsaufruf";
    case 6:
      // The literal is split because a hex escape takes in all hex digits that follow: unsplit,
      // the b and e of "berlauf" would join \x9a. The same holds for the e after \xe1 and the f
      // after \x94 below.
      return "\x9a"
             "berlauf";
    case 7:
      return "Speicherkapazit\x84t reicht nicht aus";
    case 9:
      return "Index au\xe1"
             "erhalb des Bereichs";
    case 11:
      return "Division durch 0";
    case 14:
      return "Platz f\x81r Zeichenkette nicht ausreichend";
    case 16:
      return "Zeichenkettenformel zu umfangreich";
    case 24:
      return "Laufzeitfehler am Ger\x84t";
    case 25:
      return "Ger\x84tefehler";
    case 27:
      return "Papier zu Ende";
    case 51:
      return "Interner Fehler";
    case 52:
      return "Falscher Dateiname oder Dateinummer";
    case 53:
      return "Datei nicht gefunden";
    case 54:
      return "Falscher Dateimodus";
    case 55:
      return "Datei bereits ge\x94"
             "ffnet";
    case 57:
      return "Ger\x84te-E/A-Fehler";
    case 58:
      return "Datei existiert bereits";
    case 59:
      return "Falsche Satzl\x84nge";
    case 61:
      return "Diskette/Festplatte voll";
    case 62:
      return "Eingabe nach Dateiende";
    case 63:
      return "Falsche Datensatznummer";
    case 64:
      return "Unzul\x84ssiger Dateiname";
    case 67:
      return "Zu viele Dateien";
    case 68:
      return "Ger\x84t nicht verf\x81gbar";
    case 69:
      return "\x9a"
             "berlauf des Kommunikationspuffers";
    case 70:
      return "Zugriff nicht gestattet";
    case 71:
      return "Diskette/Festplatte nicht bereit";
    case 72:
      return "Datentr\x84gerfehler";
    case 73:
      return "Erweiterte Eigenschaft nicht verf\x81gbar";
    case 74:
      return "Umbenennen zwischen Diskette/Festplatte";
    case 75:
      return "Pfad/Datei-Zugriffsfehler";
    case 76:
      return "Pfad nicht gefunden";
    default:
      // An unknown code gives an empty view, which callers can test for.
      return "";
  }
}

// Several errno values share one code, so the exact system cause cannot be recovered from the
// result. The spooler printer uses this when a pipe cannot be opened: running out of descriptors
// (EMFILE) is then raised as too many files.
int FailureCodeForErrno(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return code::kFileNotFound;
    case ENOTDIR:
      return code::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return code::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    // A file grown past the size limit is reported like a full disk, since in both cases no more
    // data can be written.
    case EFBIG:
      return code::kDiskFull;
    case EIO:
      return code::kDeviceIo;
    case EMFILE:
    case ENFILE:
      return code::kTooManyFiles;
    case EISDIR:
      return code::kPathFileAccess;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return code::kBadFileName;
    case ENOMEM:
      return code::kOutOfMemory;
    case ENXIO:
    case ENODEV:
      return code::kDeviceUnavailable;
    // Errors without a case of their own count as input/output errors, so the caller gets a usable
    // code for any errno.
    default:
      return code::kDeviceIo;
  }
}

}  // namespace velmorant
