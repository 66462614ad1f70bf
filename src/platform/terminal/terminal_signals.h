#pragma once
// The signals while a terminal console owns the terminal. Every signal whose default action
// ends the program restores the terminal first and then ends the program as the signal would;
// a SIGTSTP restores it and stops; after a stop the console is woken to take the terminal again
// and repaint. Only one console at a time owns the signals.

#include <cstddef>

namespace velmorant::terminal {

// Bracketed paste: the terminal marks pasted text with ESC [ 200 ~ and ESC [ 201 ~.
inline constexpr char kPasteOn[] = "\033[?2004h";
inline constexpr char kPasteOff[] = "\033[?2004l";

// Saves the mode of the terminal `fd` to go back to and installs the handlers, before curses
// starts (so curses installs none of its own). Until ArmRestore they only end or stop the
// program as the signal would.
void TakeSignals(int fd);
// Prepares the reset sequence from the terminal description curses has set up; from then on a
// signal gives the terminal back before it acts.
void ArmRestore();
// Puts back the handlers that were there before TakeSignals.
void GiveBackSignals();
// Writes the reset sequence and puts back the saved mode. Async-signal-safe; does nothing
// unless armed.
void RestoreNow();
// Whether the program was continued after a stop (or a stop that could not happen gave the
// terminal back) since the last call.
bool TakeContinued();
// A descriptor that becomes readable when TakeContinued would be true, or -1.
int ContinuedFd();

// Writes every byte, retrying after a signal. Async-signal-safe.
void WriteAll(int fd, const char* bytes, std::size_t length);

}  // namespace velmorant::terminal
