#include "catalogue/size_text.h"

#include <cstdlib>

namespace tarvex {

namespace {

constexpr std::int64_t kLargestPlain = 9999999;
constexpr std::int64_t kLargestCount = 999999;

struct Unit {
  char letter;
  int shift;  // the unit is 2^shift bytes
};

constexpr Unit kUnits[] = {{'K', 10}, {'M', 20}, {'G', 30}, {'T', 40}, {'P', 50}};

std::int64_t UnitsRoundedUp(std::int64_t bytes, int shift) {
  std::int64_t whole = bytes >> shift;
  return (whole << shift) < bytes ? whole + 1 : whole;
}

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The unit a size text in the unit form ends with, or nullptr.
const Unit* UnitOf(std::string_view text) {
  if (text.size() < 2) return nullptr;
  // Most sizes are plain digits: the last one tells.
  if (text.back() >= '0' && text.back() <= '9') return nullptr;
  const char letter = UpperLetter(text.back());
  const Unit* found = nullptr;
  for (const Unit& unit : kUnits)
    if (letter == unit.letter) found = &unit;
  if (!found) return nullptr;
  const std::size_t digits = text.size() - 1;
  for (std::size_t i = 0; i < digits; ++i)
    if (text[i] < '0' || text[i] > '9') return nullptr;
  return found;
}

}  // namespace

std::string SizeFieldText(std::int64_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes <= kLargestPlain) return std::to_string(bytes);
  for (const Unit& unit : kUnits) {
    std::int64_t count = UnitsRoundedUp(bytes, unit.shift);
    if (count <= kLargestCount) return std::to_string(count) + unit.letter;
  }
  // Beyond what a file on Linux can be (2^63 bytes is 8,192 P): the largest count there is.
  return std::to_string(UnitsRoundedUp(bytes, kUnits[4].shift)) + kUnits[4].letter;
}

bool ReadUnitSize(const std::string& text, double& bytes) {
  const Unit* unit = UnitOf(text);
  if (!unit) return false;
  // strtod, not stod: a run of digits too long for a double reads as infinity, not a throw.
  double count = std::strtod(text.substr(0, text.size() - 1).c_str(), nullptr);
  bytes = count * double(std::int64_t(1) << unit->shift);
  return true;
}

bool IsUnitSize(std::string_view text) { return UnitOf(text) != nullptr; }

}  // namespace tarvex
