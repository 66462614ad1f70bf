#pragma once
// The one place every failure ends: the German warning with the failure code, the location
// number and the message of the code, three beeps and a key.

#include "platform/platform.h"

namespace velmorant {

// The error screen for one failure: the texts, three beeps and a key.
void ShowErrorScreen(Platform& p, int failureCode, int location);

}  // namespace velmorant
