#pragma once
// What the caller's Search and New Files look for in a record: a text in its name or its
// description, in any letter case, or a date on or after a day. Both are decided on the record's
// bytes where they lie, since they run over every record of the catalogue.
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/file_record.h"

namespace tarvex {

// The upper-case form of a code-page-437 letter: a-z, and the letters that have both forms
// there (c cedilla, u, e and a with their marks, a ring, ae, o umlaut, n tilde). Any other byte
// stands for itself.
std::uint8_t UpperLetter437(std::uint8_t c);
std::string UpperText437(std::string_view text);
// Equal without regard to letter case, as UpperLetter437 sees it.
bool SameText437(std::string_view a, std::string_view b);

// A text to look for, made once for a whole scan.
struct SearchText {
  std::string upper;       // UpperText437 of what the caller typed
  std::uint8_t first[2]{};  // the two forms of its first letter (the same byte twice if none)
  std::uint8_t second[2]{};  // of its second (its first again when it has one letter)
  std::uint8_t last[2]{};   // and of its last
};
SearchText MakeSearchText(const std::string& text);

// A live record whose name, or one of whose description lines in use (up to the first empty
// one, as the list shows them), holds the text in any letter case. The empty text is in every
// live record.
bool RecordHoldsText(const RecordBytes& bytes, const SearchText& text);

// A date in the catalogue's form, MM/DD/YY (also with "-", single-digit month or day, or a
// four-digit year of 1900-2099), as the number YYYYMMDD; years 80-99 are 19xx, 00-79 20xx. 0
// when the text is no such date.
std::int32_t DateKey(std::string_view text);
// A live record whose date is that day (a DateKey) or later; a record whose date cannot be read
// is not.
bool RecordDatedFrom(const RecordBytes& bytes, std::int32_t fromKey);

}  // namespace tarvex
