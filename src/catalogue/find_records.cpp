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

// How common each byte is in names and descriptions, by its upper-case form, most common
// first (the zeros behind short texts before all); a byte not listed is rarer than any listed.
// It only guides where a block is sifted: a poor guess costs time, never a match.
constexpr char kCommonFirst[] = " ETAOINSRHLDCUM.FPG0W1YB2-V9K3,5X4867JQZ/()!:'+&_";

constexpr std::array<std::uint8_t, 256> MakeCommonness() {
  std::array<std::uint8_t, 256> commonness{};
  commonness[0] = 255;
  for (std::size_t i = 0; kCommonFirst[i] != 0; ++i)
    commonness[std::uint8_t(kCommonFirst[i])] = std::uint8_t(254 - i);
  return commonness;
}

constexpr std::array<std::uint8_t, 256> kCommonness = MakeCommonness();

std::size_t LineLength(const RecordBytes& bytes, std::size_t line) {
  return std::min<std::size_t>(bytes[kDescriptionFieldAt + line * kDescriptionFieldStride],
                               kDescriptionFieldMax);
}

// The text starts at place `at` of a live record inside its name or a description line in use,
// and every letter of it matches.
bool HoldsAt(const RecordBytes& bytes, std::size_t at, const SearchText& text) {
  if (DecodeDeleted(bytes)) return false;
  const std::size_t size = text.upper.size();
  const std::size_t nameAt = kNameFieldAt + 1;
  const std::size_t nameLength = std::min<std::size_t>(bytes[kNameFieldAt], kNameFieldMax);
  bool inField = at >= nameAt && at + size <= nameAt + nameLength;
  if (!inField && at > kDescriptionFieldAt) {
    const std::size_t line = (at - kDescriptionFieldAt - 1) / kDescriptionFieldStride;
    const std::size_t column = (at - kDescriptionFieldAt - 1) % kDescriptionFieldStride;
    inField = column + size <= LineLength(bytes, line);
    for (std::size_t before = 0; inField && before < line; ++before)
      inField = LineLength(bytes, before) > 0;
  }
  if (!inField) return false;
  for (std::size_t i = 0; i < size; ++i)
    if (kUpper[bytes[at + i]] != std::uint8_t(text.upper[i])) return false;
  return true;
}

constexpr std::size_t kNoRecord = SIZE_MAX;

// The first record of the block holding the text at one of the places from start on whose bits
// are set in mask (the lowest bit is start); kNoRecord when none does. Places are tried in
// order, so the first one that holds is in the first record that does.
std::size_t FirstHolder(const RecordBytes* records, std::size_t start, std::uint64_t mask,
                        const SearchText& text) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t at = start + std::size_t(__builtin_ctzll(mask));
    const std::size_t record = at / kRecordSize;
    if (HoldsAt(records[record], at % kRecordSize, text)) return record;
  }
  return kNoRecord;
}

// The block is sifted 64 places at a time, as one stream: places that hold the text's rarest
// letters at their distances from each other are few, and only those are mapped back to a
// record and a field and compared. Places in paths, dates, between the fields or in stale bytes
// behind a length are ruled out there, as those in deleted records are.
constexpr std::size_t kWindow = 64;

// A window is sifted by two of the three letters first, and by the third only where some place
// passed: that spares a third of the work on most texts. But two letters of a text may follow
// each other at their distance in a word of many descriptions (the W and D of "lastword" in
// "Windows"), and each window that the third letter then rules out costs more than sifting
// every window by all three. After this many such windows in a block the rarest letter is
// paired with the third instead, and after as many again every window is sifted by all three.
constexpr int kMostMisses = 16;
using SiftOrder = int[SearchText::kSifted];
constexpr SiftOrder kPairsFirst[] = {{0, 1, 2}, {0, 2, 1}};

std::size_t Farthest(const SearchText& text) {
  return *std::max_element(std::begin(text.at), std::end(text.at));
}

// Where the last window starts: late enough to reach the block's last byte through its farthest
// sifted place, so it may look again at places the window before it looked at.
std::size_t LastWindowAt(std::size_t total, const SearchText& text) {
  return total - Farthest(text) - kWindow;
}

// A window of places from start on with those that passed the sieve set in mask (none when
// mask is 0: the stream holds no more).
struct Sifted {
  std::size_t start;
  std::uint64_t mask;
};

using Chunk = std::uint8_t __attribute__((vector_size(16)));

inline Chunk Load(const std::uint8_t* at) {
  Chunk chunk;
  std::memcpy(&chunk, at, sizeof chunk);
  return chunk;
}

inline Chunk Splat(std::uint8_t byte) { return Chunk{} + byte; }

// One bit per byte of the chunk that is all ones.
inline std::uint64_t HitMask(Chunk hits) {
#if defined(__SSE2__)
  using Signed = char __attribute__((vector_size(16)));
  return std::uint64_t(unsigned(__builtin_ia32_pmovmskb128(Signed(hits))));
#else
  std::uint64_t mask = 0;
  for (int i = 0; i < 16; ++i) mask |= std::uint64_t(hits[i] & 1) << i;
  return mask;
#endif
}

struct NarrowSieve {
  Chunk fold[SearchText::kSifted];
  Chunk match[SearchText::kSifted];
  std::size_t at[SearchText::kSifted];
};

template <int From, int To>
inline std::uint64_t NarrowHits(const std::uint8_t* start, const NarrowSieve& sieve) {
  std::uint64_t mask = 0;
#pragma GCC unroll 4
  for (std::size_t part = 0; part < kWindow; part += sizeof(Chunk)) {
    Chunk hits = Splat(0xFF);
#pragma GCC unroll 3
    for (int k = From; k < To; ++k)
      hits &= Chunk((Load(start + part + sieve.at[k]) | sieve.fold[k]) == sieve.match[k]);
    mask |= HitMask(hits) << part;
  }
  return mask;
}

NarrowSieve MakeNarrowSieve(const SearchText& text, const SiftOrder& order) {
  NarrowSieve sieve;
  for (int k = 0; k < SearchText::kSifted; ++k) {
    sieve.fold[k] = Splat(text.fold[order[k]]);
    sieve.match[k] = Splat(text.match[order[k]]);
    sieve.at[k] = text.at[order[k]];
  }
  return sieve;
}

Sifted SiftNarrow(const std::uint8_t* stream, std::size_t total, std::size_t start,
                  const SearchText& text) {
  const std::size_t reach = Farthest(text) + kWindow;
  for (const SiftOrder& order : kPairsFirst) {
    const NarrowSieve sieve = MakeNarrowSieve(text, order);
    for (int misses = 0; start + reach <= total && misses < kMostMisses; start += kWindow)
      if (std::uint64_t mask = NarrowHits<0, 2>(stream + start, sieve)) {
        mask &= NarrowHits<2, 3>(stream + start, sieve);
        if (mask) return {start, mask};
        ++misses;
      }
  }
  const NarrowSieve sieve = MakeNarrowSieve(text, kPairsFirst[0]);
  for (; start + reach <= total; start += kWindow)
    if (const std::uint64_t mask = NarrowHits<0, 3>(stream + start, sieve)) return {start, mask};
  if (start + text.upper.size() > total) return {total, 0};
  const std::size_t last = LastWindowAt(total, text);
  return {last, NarrowHits<0, 3>(stream + last, sieve) & (~std::uint64_t(0) << (start - last))};
}

#if defined(__x86_64__)
struct WideSieve {
  __m256i fold[SearchText::kSifted];
  __m256i match[SearchText::kSifted];
  std::size_t at[SearchText::kSifted];
};

template <int From, int To>
__attribute__((target("avx2"), always_inline)) inline std::uint64_t WideHits(
    const std::uint8_t* start, const WideSieve& sieve) {
  std::uint64_t mask = 0;
#pragma GCC unroll 2
  for (std::size_t part = 0; part < kWindow; part += 32) {
    __m256i hits = _mm256_set1_epi8(-1);
#pragma GCC unroll 3
    for (int k = From; k < To; ++k) {
      const __m256i bytes =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + part + sieve.at[k]));
      hits = _mm256_and_si256(
          hits, _mm256_cmpeq_epi8(_mm256_or_si256(bytes, sieve.fold[k]), sieve.match[k]));
    }
    mask |= std::uint64_t(unsigned(_mm256_movemask_epi8(hits))) << part;
  }
  return mask;
}

__attribute__((target("avx2"), always_inline)) inline WideSieve MakeWideSieve(
    const SearchText& text, const SiftOrder& order) {
  WideSieve sieve;
  for (int k = 0; k < SearchText::kSifted; ++k) {
    sieve.fold[k] = _mm256_set1_epi8(char(text.fold[order[k]]));
    sieve.match[k] = _mm256_set1_epi8(char(text.match[order[k]]));
    sieve.at[k] = text.at[order[k]];
  }
  return sieve;
}

// Nothing but the sifting runs with AVX2 on: the comparing is left to plain code, so no wide
// register state is carried into it.
__attribute__((target("avx2"))) Sifted SiftWide(const std::uint8_t* stream, std::size_t total,
                                                std::size_t start, const SearchText& text) {
  const std::size_t reach = Farthest(text) + kWindow;
  for (const SiftOrder& order : kPairsFirst) {
    const WideSieve sieve = MakeWideSieve(text, order);
    for (int misses = 0; start + reach <= total && misses < kMostMisses; start += kWindow)
      if (std::uint64_t mask = WideHits<0, 2>(stream + start, sieve)) {
        mask &= WideHits<2, 3>(stream + start, sieve);
        if (mask) return {start, mask};
        ++misses;
      }
  }
  const WideSieve sieve = MakeWideSieve(text, kPairsFirst[0]);
  for (; start + reach <= total; start += kWindow)
    if (const std::uint64_t mask = WideHits<0, 3>(stream + start, sieve)) return {start, mask};
  if (start + text.upper.size() > total) return {total, 0};
  const std::size_t last = LastWindowAt(total, text);
  return {last, WideHits<0, 3>(stream + last, sieve) & (~std::uint64_t(0) << (start - last))};
}

// Asked once, at the first search, not by a static initialiser.
bool ProcessorIsWide() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

bool wideSearch = true;

Sifted Sift(const std::uint8_t* stream, std::size_t total, std::size_t start,
            const SearchText& text) {
#if defined(__x86_64__)
  if (wideSearch && ProcessorIsWide()) return SiftWide(stream, total, start, text);
#endif
  return SiftNarrow(stream, total, start, text);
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
  const std::size_t size = search.upper.size();
  // Only a text that fits in a line is looked for.
  const std::size_t places = std::min(size, kDescriptionFieldMax);
  bool taken[kDescriptionFieldMax] = {};
  for (int k = 0; k < SearchText::kSifted; ++k) {
    // The rarest place not taken yet; a shorter text takes its last one again.
    std::size_t rarest = places;
    for (std::size_t i = 0; i < places; ++i)
      if (!taken[i] && (rarest == places || kCommonness[std::uint8_t(search.upper[i])] <
                                                kCommonness[std::uint8_t(search.upper[rarest])]))
        rarest = i;
    if (rarest < places) taken[rarest] = true;
    else rarest = k > 0 ? search.at[k - 1] : 0;
    const auto upper = std::uint8_t(size > 0 ? search.upper[rarest] : 0);
    // Both forms of a letter pass when the bits they differ in are set on either side.
    const auto fold = std::uint8_t(upper ^ LowerForm(upper));
    search.at[k] = rarest;
    search.fold[k] = fold;
    search.match[k] = std::uint8_t(upper | fold);
  }
  return search;
}

bool RecordHoldsText(const RecordBytes& bytes, const SearchText& text) {
  return FirstHoldingText(&bytes, 1, text) == 0;
}

std::size_t FirstHoldingText(const RecordBytes* records, std::size_t count,
                             const SearchText& text) {
  const std::size_t size = text.upper.size();
  if (size == 0) {
    std::size_t i = 0;
    while (i < count && DecodeDeleted(records[i])) ++i;
    return i;
  }
  if (size > kDescriptionFieldMax || count == 0) return count;
  // The records of a block lie one after another with nothing between them.
  static_assert(sizeof(RecordBytes) == kRecordSize);
  const auto* stream = reinterpret_cast<const std::uint8_t*>(records);
  const std::size_t total = count * kRecordSize;
  for (std::size_t start = 0;;) {
    const Sifted sifted = Sift(stream, total, start, text);
    if (sifted.mask == 0) return count;
    const std::size_t found = FirstHolder(records, sifted.start, sifted.mask, text);
    if (found != kNoRecord) return found;
    start = sifted.start + kWindow;
  }
}

void SetWideSearch(bool wide) { wideSearch = wide; }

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

std::size_t FirstDatedFrom(const RecordBytes* records, std::size_t count, std::int32_t fromKey) {
  std::size_t i = 0;
  while (i < count && !RecordDatedFrom(records[i], fromKey)) ++i;
  return i;
}

}  // namespace tarvex
