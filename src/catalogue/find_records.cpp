#include "catalogue/find_records.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The places are found sixteen (or, where the processor has AVX2, thirty-two) at a time: few
// places hold the text's first letter where its last follows at the right distance, which
// leaves little for the byte-by-byte comparison. The record's bytes are read where they lie;
// nothing is copied or decoded for a record that does not hold the text.
using Chunk = std::uint8_t __attribute__((vector_size(16)));

inline Chunk Load(const std::uint8_t* at) {
  Chunk chunk;
  std::memcpy(&chunk, at, sizeof chunk);
  return chunk;
}

inline Chunk Splat(std::uint8_t byte) { return Chunk{} + byte; }

// One bit per byte of the chunk that is all ones.
inline unsigned HitMask(Chunk hits) {
#if defined(__SSE2__)
  using Signed = char __attribute__((vector_size(16)));
  return unsigned(__builtin_ia32_pmovmskb128(Signed(hits)));
#else
  unsigned mask = 0;
  for (int i = 0; i < 16; ++i) mask |= unsigned(hits[i] & 1) << i;
  return mask;
#endif
}

std::size_t LineLength(const RecordBytes& bytes, int line) {
  return std::min<std::size_t>(bytes[kDescriptionFieldAt + std::size_t(line) * kDescriptionFieldStride],
                               kDescriptionFieldMax);
}

// Without a branch per line: the number of lines in use differs from record to record.
int LinesInUse(const RecordBytes& bytes) {
  unsigned empty = 1u << kDescriptionLines;
#pragma GCC unroll 10
  for (int line = 0; line < kDescriptionLines; ++line)
    empty |= unsigned(bytes[kDescriptionFieldAt + std::size_t(line) * kDescriptionFieldStride] == 0)
             << line;
  return __builtin_ctz(empty);
}

// The text lies at `at` inside the name or a description line in use, and every letter of it
// matches (the first and the last have been matched already).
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
  const auto second = std::uint8_t(search.upper[search.upper.size() > 1 ? 1 : 0]);
  search.second[0] = second;
  search.second[1] = LowerForm(second);
  return search;
}

namespace {

// The places of the chunk starting at start whose bits are set in mask.
__attribute__((noinline)) bool HoldsAtOneOf(const RecordBytes& bytes, std::size_t start,
                                            unsigned mask, const SearchText& text, int lines) {
  for (; mask != 0; mask &= mask - 1)
    if (HoldsAt(bytes, start + std::size_t(__builtin_ctz(mask)), text, lines)) return true;
  return false;
}

// The chunks run from the name's first character on; the last one ends at lastStart, so it
// may look again at places already looked at, or start before the name.
bool FindNarrow(const RecordBytes& bytes, std::size_t lastStart, const SearchText& text,
                int lines) {
  const std::size_t size = text.upper.size();
  const Chunk first0 = Splat(text.first[0]), first1 = Splat(text.first[1]);
  const Chunk last0 = Splat(text.last[0]), last1 = Splat(text.last[1]);
  const std::uint8_t* base = bytes.data();
  for (std::size_t at = kNameFieldAt + 1; at <= lastStart; at += sizeof(Chunk)) {
    const std::size_t start =
        at + sizeof(Chunk) - 1 <= lastStart ? at : lastStart - (sizeof(Chunk) - 1);
    const Chunk heads = Load(base + start), tails = Load(base + start + size - 1);
    const unsigned mask = HitMask(Chunk(((heads == first0) | (heads == first1)) &
                                        ((tails == last0) | (tails == last1))));
    if (mask != 0 && HoldsAtOneOf(bytes, start, mask, text, lines)) return true;
  }
  return false;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool FindWide(const RecordBytes& bytes, std::size_t lastStart,
                                              const SearchText& text, int lines) {
  const std::size_t size = text.upper.size();
  const __m256i first0 = _mm256_set1_epi8(char(text.first[0]));
  const __m256i first1 = _mm256_set1_epi8(char(text.first[1]));
  const __m256i last0 = _mm256_set1_epi8(char(text.last[0]));
  const __m256i last1 = _mm256_set1_epi8(char(text.last[1]));
  // The second letter too: wide chunks have room for a third test, which spares most of the
  // byte-by-byte comparisons that common first and last letters bring.
  const __m256i second0 = _mm256_set1_epi8(char(text.second[0]));
  const __m256i second1 = _mm256_set1_epi8(char(text.second[1]));
  const std::size_t second = size > 1 ? 1 : 0;
  const std::uint8_t* base = bytes.data();
  for (std::size_t at = kNameFieldAt + 1; at <= lastStart; at += 32) {
    const std::size_t start = at + 31 <= lastStart ? at : lastStart - 31;
    const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + start));
    const __m256i nexts =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + start + second));
    const __m256i tails =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + start + size - 1));
    const __m256i hits = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(heads, first0), _mm256_cmpeq_epi8(heads, first1)),
            _mm256_or_si256(_mm256_cmpeq_epi8(nexts, second0), _mm256_cmpeq_epi8(nexts, second1))),
        _mm256_or_si256(_mm256_cmpeq_epi8(tails, last0), _mm256_cmpeq_epi8(tails, last1)));
    const auto mask = unsigned(_mm256_movemask_epi8(hits));
    if (mask != 0 && HoldsAtOneOf(bytes, start, mask, text, lines)) return true;
  }
  return false;
}

// Asked once, at the first search, not by a static initialiser.
bool ProcessorIsWide() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

}  // namespace

bool RecordHoldsText(const RecordBytes& bytes, const SearchText& text) {
  if (DecodeDeleted(bytes)) return false;
  const std::size_t size = text.upper.size();
  if (size == 0) return true;
  if (size > kDescriptionFieldMax) return false;
  // The places looked at run from the name's first character to the end of the last line in
  // use; those between the fields are ruled out by HoldsAt.
  const int lines = LinesInUse(bytes);
  const std::size_t from = kNameFieldAt + 1;
  const std::size_t end =
      lines > 0 ? kDescriptionFieldAt + 1 + std::size_t(lines - 1) * kDescriptionFieldStride +
                      LineLength(bytes, lines - 1)
                : from + std::min<std::size_t>(bytes[kNameFieldAt], kNameFieldMax);
  if (end < from + size) return false;
  // A chunk reaches 31 places on from where it starts, and the last one may start before the
  // name: it never reaches past the record.
  const std::size_t lastStart = std::max(end - size, from + 31);
#if defined(__x86_64__)
  if (ProcessorIsWide()) return FindWide(bytes, lastStart, text, lines);
#endif
  return FindNarrow(bytes, lastStart, text, lines);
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
  else if (digits[2] != 4 || year < 1900 || year > 2099) return 0;
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return year * 10000 + month * 100 + day;
}

namespace {

// The form the door and tarvex-files write, MM/DD/YY, read without a loop: the scan reads the
// date of every record. Anything else is left to DateKey.
std::int32_t WrittenDateKey(std::string_view date) {
  if (date.size() != 8 || date[2] != '/' || date[5] != '/') return DateKey(date);
  auto digit = [&date](std::size_t at) { return unsigned(std::uint8_t(date[at]) - '0'); };
  const unsigned digits[6] = {digit(0), digit(1), digit(3), digit(4), digit(6), digit(7)};
  if ((digits[0] | digits[1] | digits[2] | digits[3] | digits[4] | digits[5]) > 9) {
    for (unsigned d : digits)
      if (d > 9) return 0;
  }
  const auto month = std::int32_t(digits[0] * 10 + digits[1]);
  const auto day = std::int32_t(digits[2] * 10 + digits[3]);
  auto year = std::int32_t(digits[4] * 10 + digits[5]);
  year += year >= 80 ? 1900 : 2000;
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return year * 10000 + month * 100 + day;
}

}  // namespace

bool RecordDatedFrom(const RecordBytes& bytes, std::int32_t fromKey) {
  if (DecodeDeleted(bytes)) return false;
  const std::int32_t key = WrittenDateKey(DateView(bytes));
  return key != 0 && key >= fromKey;
}

}  // namespace tarvex
