#include "catalogue/find_records.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarvex {

namespace {

// Lower and upper forms of the code-page-437 letters that have both.
constexpr std::uint8_t kLetterPairs[][2] = {
    {0x87, 0x80},  // c cedilla
    {0x81, 0x9A},  // u umlaut
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a umlaut
    {0x86, 0x8F},  // a ring
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o umlaut
    {0xA4, 0xA5},  // n tilde
};

constexpr std::array<std::uint8_t, 256> MakeUpperTable() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[std::size_t(c)] = std::uint8_t(c);
  for (int c = 'a'; c <= 'z'; ++c) table[std::size_t(c)] = std::uint8_t(c - 'a' + 'A');
  for (const auto& pair : kLetterPairs) table[pair[0]] = pair[1];
  return table;
}

constexpr std::array<std::uint8_t, 256> kUpper = MakeUpperTable();

// The lower form of an upper-case letter, or the byte itself.
std::uint8_t LowerForm(std::uint8_t upper) {
  if (upper >= 'A' && upper <= 'Z') return std::uint8_t(upper - 'A' + 'a');
  for (const auto& pair : kLetterPairs)
    if (pair[1] == upper) return pair[0];
  return upper;
}

// Sixteen bytes at a time: most records hold the first letter of the text somewhere, few hold
// it at a place where the text's last letter follows at the right distance, so the two tests
// together leave little for the byte-by-byte comparison.
using Chunk = std::uint8_t __attribute__((vector_size(16)));

Chunk Load(const std::uint8_t* at) {
  Chunk chunk;
  std::memcpy(&chunk, at, sizeof chunk);
  return chunk;
}

Chunk Splat(std::uint8_t byte) {
  Chunk chunk;
  for (int i = 0; i < 16; ++i) chunk[i] = byte;
  return chunk;
}

std::size_t LineLength(const RecordBytes& bytes, int line) {
  return std::min<std::size_t>(bytes[kDescriptionFieldAt + std::size_t(line) * kDescriptionFieldStride],
                               kDescriptionFieldMax);
}

int LinesInUse(const RecordBytes& bytes) {
  int lines = 0;
  while (lines < kDescriptionLines && LineLength(bytes, lines) > 0) ++lines;
  return lines;
}

// The text lies at `at` inside the name or a description line in use, and every letter of it
// matches.
bool HoldsAt(const RecordBytes& bytes, std::size_t at, const SearchText& text, int lines) {
  const std::size_t size = text.upper.size();
  const std::size_t nameAt = kNameFieldAt + 1;
  const std::size_t nameLength = std::min<std::size_t>(bytes[kNameFieldAt], kNameFieldMax);
  bool inField = at >= nameAt && at + size <= nameAt + nameLength;
  if (!inField && at > kDescriptionFieldAt) {
    const std::size_t line = (at - kDescriptionFieldAt - 1) / kDescriptionFieldStride;
    const std::size_t column = (at - kDescriptionFieldAt - 1) % kDescriptionFieldStride;
    inField = int(line) < lines && column + size <= LineLength(bytes, int(line));
  }
  if (!inField) return false;
  for (std::size_t i = 1; i + 1 < size; ++i)
    if (kUpper[bytes[at + i]] != std::uint8_t(text.upper[i])) return false;
  return true;
}

}  // namespace

std::uint8_t UpperLetter437(std::uint8_t c) { return kUpper[c]; }

std::string UpperText437(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = char(kUpper[std::uint8_t(c)]);
  return upper;
}

bool SameText437(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (kUpper[std::uint8_t(a[i])] != kUpper[std::uint8_t(b[i])]) return false;
  return true;
}

SearchText MakeSearchText(const std::string& text) {
  SearchText search;
  search.upper = UpperText437(text);
  if (search.upper.empty()) return search;
  const auto first = std::uint8_t(search.upper.front());
  const auto last = std::uint8_t(search.upper.back());
  search.first[0] = first;
  search.first[1] = LowerForm(first);
  search.last[0] = last;
  search.last[1] = LowerForm(last);
  return search;
}

bool RecordHoldsText(const RecordBytes& bytes, const SearchText& text) {
  if (DecodeDeleted(bytes)) return false;
  const std::size_t size = text.upper.size();
  if (size == 0) return true;
  if (size > kDescriptionFieldMax) return false;
  const int lines = LinesInUse(bytes);
  // The places looked at run from the name's first character to the end of the last line in
  // use; the bytes between the fields are looked at too and ruled out by HoldsAt.
  const std::size_t from = kNameFieldAt + 1;
  std::size_t end = from + std::min<std::size_t>(bytes[kNameFieldAt], kNameFieldMax);
  if (lines > 0)
    end = kDescriptionFieldAt + 1 + std::size_t(lines - 1) * kDescriptionFieldStride +
          LineLength(bytes, lines - 1);
  if (end < from + size) return false;
  const std::size_t lastStart = end - size;
  const Chunk first0 = Splat(text.first[0]), first1 = Splat(text.first[1]);
  const Chunk last0 = Splat(text.last[0]), last1 = Splat(text.last[1]);
  const std::uint8_t* base = bytes.data();
  for (std::size_t at = from; at <= lastStart; at += 16) {
    // The last chunk ends at lastStart (it may look again at places already looked at, or at
    // bytes before the name, which HoldsAt rules out); both loads stay inside the record.
    const std::size_t start = at + 15 <= lastStart ? at : lastStart - 15;
    const Chunk heads = Load(base + start);
    const Chunk tails = Load(base + start + size - 1);
    const Chunk hits = ((heads == first0) | (heads == first1)) & ((tails == last0) | (tails == last1));
    std::uint64_t words[2];
    std::memcpy(words, &hits, sizeof words);
    for (int half = 0; half < 2; ++half) {
      // Each hit is a whole byte of ones, so the lowest bit set is a byte's first.
      for (std::uint64_t word = words[half]; word != 0;) {
        const int bit = __builtin_ctzll(word);
        const std::size_t place = start + std::size_t(half * 8 + bit / 8);
        if (HoldsAt(bytes, place, text, lines)) return true;
        word &= ~(0xFFull << bit);
      }
    }
  }
  return false;
}

std::int32_t DateKey(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int part = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits[part] > 4) return 0;
      parts[part] = parts[part] * 10 + (c - '0');
    } else if ((c == '/' || c == '-') && part < 2 && digits[part] > 0) {
      ++part;
    } else {
      return 0;
    }
  }
  const int month = parts[0], day = parts[1];
  int year = parts[2];
  if (part != 2 || digits[0] > 2 || digits[1] > 2) return 0;
  if (digits[2] == 2) year += year >= 80 ? 1900 : 2000;
  else if (digits[2] != 4) return 0;
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return year * 10000 + month * 100 + day;
}

bool RecordDatedFrom(const RecordBytes& bytes, std::int32_t fromKey) {
  if (DecodeDeleted(bytes)) return false;
  const std::int32_t key = DateKey(DateView(bytes));
  return key != 0 && key >= fromKey;
}

}  // namespace tarvex
