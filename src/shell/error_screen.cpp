#include "shell/error_screen.h"

#include <utility>

#include "platform/failure.h"
#include "shell/palette.h"
#include "shell/screen.h"

namespace velmorant {

void ShowErrorScreen(Platform& p, int failureCode, int location) {
  // Every file was closed while the failure unwound to here.
  TitleBar(p, "Fehler", " Taste=weiter", "");
  TextScreen& s = p.Screen();
  s.SetColour(colour::kErrorNotice);
  const std::pair<int, const char*> lines[] = {
      {5, "A C H T U N G !"},
      {7, "Es ist ein Fehler Aufgetreten."},
      {9, "Bitte notieren Sie sich die untenstehende"},
      {10, "Fehlermeldung und rufen Sie Ihr Softwarehaus"},
      {11, "an."},
      {13, "Aus Sicherheitsgr\x81nden sollten Sie das"},
      {14, "Programm verlassen und nochmals neu starten."},
  };
  for (const auto& [row, text] : lines) {
    s.Locate(row, 20);
    s.Write(text);
  }
  s.SetColour(colour::kErrorNumbers);
  s.Locate(16, 20);
  s.Write("Fehler-Nr.:" + FormatNumber(failureCode));
  s.Locate(17, 20);
  s.Write("in Zeile  :" + FormatNumber(location));
  s.SetColour(colour::kErrorMessage);
  s.Locate(20, 20);
  s.Write(FailureMessage(failureCode));
  if (failureCode == code::kDeviceUnavailable) {
    // A printer that is not there: the names can still be had as a text file.
    s.Locate(21, 20);
    s.Write("T in the edit screen writes the names to a text file.");
  }
  s.SetColour(colour::kPlain);
  for (int i = 0; i < 3; ++i) p.console.Beep();
  (void)ReadKey(p);
}

}  // namespace velmorant
