/*
 * Builds the name and place texts of a message; PlaceText extends what BankPlaceText returns.
 */
#include "store/done_message.h"

#include <algorithm>

#include "store/memory_layout.h"

namespace velmorant {

std::string ShownName(std::string_view name) {
  // The cut comes before the trimming, so blanks that end the shortened name go too.
  name = name.substr(0, std::min<std::size_t>(name.size(), kNameLength));
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return "(blank)";
  const std::size_t last = name.find_last_not_of(' ');
  return std::string(name.substr(first, last - first + 1));
}

std::string BankPlaceText(std::string_view fileName, const Position& at) {
  std::string text(fileName);
  text += ' ';
  text += std::to_string(at.user);
  text += ' ';
  // Bank 3 becomes "03" and 12 stays "12"; a negative number gets no zero before its sign.
  if (at.bank >= 0 && at.bank < 10) text += '0';
  text += std::to_string(at.bank);
  return text;
}

std::string PlaceText(std::string_view fileName, const Position& at) {
  std::string text = BankPlaceText(fileName, at);
  if (at.IsOneSound()) text += ' ' + std::to_string(at.sound);
  return text;
}

}  // namespace velmorant
