/*
 * Asks the system about the descriptors, keeping no state.
 */
#include "platform/terminal/terminal_check.h"

#include <unistd.h>

namespace velmorant {

bool StandardStreamsAreTerminals() {
  // A pipe, file or closed descriptor on either side gives false.
  return ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0;
}

}  // namespace velmorant
