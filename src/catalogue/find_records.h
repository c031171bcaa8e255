#pragma once
// What the caller's Search and New Files look for in a record: a text in its name or its
// description, in any letter case, or a date on or after a day. Both are decided on the record's
// bytes where they lie, since they run over every record of the catalogue.
#include <cstddef>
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
  std::string upper;  // UpperText437 of what the caller typed
  // The places of the text whose letters are rarest in names and descriptions (fewer when it is
  // shorter; a place may repeat), which a block is sifted by before anything is compared: a byte
  // there can be its letter, in either form, only if (byte | fold) == match, and few other
  // bytes pass that test.
  static constexpr int kSifted = 3;
  std::size_t at[kSifted]{};
  std::uint8_t fold[kSifted]{};
  std::uint8_t match[kSifted]{};
};
SearchText MakeSearchText(const std::string& text);

// A live record whose name, or one of whose description lines in use (up to the first empty
// one, as the list shows them), holds the text in any letter case. The empty text is in every
// live record.
bool RecordHoldsText(const RecordBytes& bytes, const SearchText& text);
// The first of count records lying one after another, as a block read from the catalogue
// holds them, that RecordHoldsText chooses; count when none is. The block is looked at as one
// stream of bytes, whatever its records' lengths.
std::size_t FirstHoldingText(const RecordBytes* records, std::size_t count,
                             const SearchText& text);

// A date in the catalogue's form, MM/DD/YY (also with "-", single-digit month or day, or a
// four-digit year of 1900-2099), as the number YYYYMMDD; years 80-99 are 19xx, 00-79 20xx. 0
// when the text is no such date.
std::int32_t DateKey(std::string_view text);
// A live record whose date is that day (a DateKey) or later; a record whose date cannot be read
// is not.
bool RecordDatedFrom(const RecordBytes& bytes, std::int32_t fromKey);
// The first of count records that RecordDatedFrom chooses; count when none is.
std::size_t FirstDatedFrom(const RecordBytes* records, std::size_t count, std::int32_t fromKey);

// For tests and the fuzzer: false has the text searched 16 bytes at a time, as on a processor
// without AVX2, true (the default) 32 where the processor has it.
void SetWideSearch(bool wide);

}  // namespace tarvex
