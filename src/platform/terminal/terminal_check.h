#pragma once

namespace velmorant {

// Whether standard input and standard output are both terminals (isatty).
bool StandardStreamsAreTerminals();

}  // namespace velmorant
