#pragma once
// The pieces of the line that tells on the message area what a finished function did and
// where: "Inserted Grand Piano into A.tm 1 03 2".

#include <string>
#include <string_view>

#include "store/position.h"

namespace velmorant {

// A bank or sound name as the line shows it: at most its 16 bytes, without the blanks around
// it; "(blank)" for a name of blanks only.
std::string ShownName(std::string_view name);
// A place in a memory file: the file name, the user, the bank as two digits and (when the place
// is one sound) the sound: "A.tm 1 03 2", or "A.tm 1 03" for a bank.
std::string PlaceText(std::string_view fileName, const Position& at);
std::string BankPlaceText(std::string_view fileName, const Position& at);

}  // namespace velmorant
