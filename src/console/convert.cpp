#include "console/convert.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "doorkit/text.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

constexpr const char* kDigits = "0123456789ABCDEF";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipBlanks(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

std::size_t SkipDigits(const std::string& text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

// A reading of a number: either the whole text fits the form, or `bad` is the 0-based index
// of the first character that does not (the text's length when it ends too early).
struct Reading {
  bool ok = false;
  std::size_t bad = 0;
};

// Blanks, an optional sign, decimal digits: the whole text.
Reading ReadIntegerForm(const std::string& text) {
  std::size_t i = SkipBlanks(text);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits = i;
  i = SkipDigits(text, i);
  if (i == digits) return {false, i};
  return {i == text.size(), i};
}

// Blanks, an optional sign, digits with an optional fraction (a digit on at least one side of
// the point), an optional exponent with its own sign and digits: the whole text.
Reading ReadRealForm(const std::string& text) {
  std::size_t i = SkipBlanks(text);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t mantissa = i;
  i = SkipDigits(text, i);
  std::size_t mantissaDigits = i - mantissa;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = ++i;
    i = SkipDigits(text, i);
    mantissaDigits += i - fraction;
  }
  if (mantissaDigits == 0) return {false, i};
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = i;
    i = SkipDigits(text, i);
    if (i == exponent) return {false, i};
  }
  return {i == text.size(), i};
}

// The text when it reads whole, else the text cut in front of its first misfit, read again;
// empty when neither reads.
std::string ReadableText(const std::string& text, Reading (*read)(const std::string&)) {
  const Reading whole = read(text);
  if (whole.ok) return text;
  const std::string cut = text.substr(0, whole.bad);
  if (cut.empty() || !read(cut).ok) return "";
  return cut;
}

std::string TwoDigits(int value) {
  value %= 100;
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string IntToText(std::int64_t value) { return std::to_string(value); }

std::string RealToText(double value, int base) {
  if (base < 2) base = 2;
  if (base > 16) base = 16;
  if (!(value >= 1)) return "0";  // also a value that is not a number
  if (std::isinf(value)) value = std::numeric_limits<double>::max();
  double rest = std::trunc(value);
  // Whole numbers below 2^64 are converted exactly with integer division; larger ones place by
  // place, with the places found by multiplying (a logarithm could miss a place by rounding).
  if (rest < 18446744073709551616.0) {
    auto n = static_cast<std::uint64_t>(rest);
    char digits[64];
    int count = 0;
    while (n != 0) {
      digits[count++] = kDigits[n % base];
      n /= base;
    }
    std::string text(static_cast<std::size_t>(count), '0');
    for (int k = 0; k < count; ++k) text[k] = digits[count - 1 - k];
    return text;
  }
  double place = 1;
  while (place * base <= rest) place *= base;
  std::string text;
  while (place >= 1) {
    double d = std::floor(rest / place);
    if (d < 0) d = 0;
    if (d > base - 1) d = base - 1;
    text += kDigits[static_cast<int>(d)];
    rest -= d * place;
    place /= base;
  }
  return CappedText(std::move(text));
}

// Numbers beyond the 32-bit range read as the nearest value inside it.
std::int32_t TextToInt(const std::string& text) {
  const std::string readable = ReadableText(text, ReadIntegerForm);
  if (readable.empty()) return 0;
  std::size_t i = SkipBlanks(readable);
  const bool negative = readable[i] == '-';
  if (readable[i] == '+' || readable[i] == '-') ++i;
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < readable.size(); ++i) {
    value = value * 10 + (readable[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// A number beyond the range of a double (or too small to be told from 0) reads as 0.
double TextToReal(const std::string& text) {
  const std::string readable = ReadableText(text, ReadRealForm);
  if (readable.empty()) return 0;
  std::size_t i = SkipBlanks(readable);
  const bool negative = readable[i] == '-';
  if (readable[i] == '+' || readable[i] == '-') ++i;
  double value = 0;
  const char* first = readable.data() + i;
  const char* last = readable.data() + readable.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error != std::errc{} || end != last) return 0;
  return negative ? -value : value;
}

// A comma before every third character from the right, never before the first: built in one
// pass into a buffer, since the all-files list shows a size for every record.
void InsertThousands(std::string& text) {
  const std::size_t size = text.size();
  if (size < 4) return;
  char grouped[kMaxText];  // the text's first kMaxText bytes are all that is kept
  std::size_t length = 0;
  for (std::size_t i = 0; i < size && length < kMaxText; ++i) {
    if (i > 0 && (size - i) % 3 == 0) grouped[length++] = ',';
    if (length < kMaxText) grouped[length++] = text[i];
  }
  text.assign(grouped, length);
}

// An entry of exactly that name that is not a directory, whatever its other attributes. Every
// caller goes on to open or run what it is told exists, so a directory answers no, and "*" and
// "?" are not expanded: a pattern is no file to open (on Linux they are plain name characters).
bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  FileAttributes attributes;
  if (TheFiles().Attributes(path, attributes) != 0) return false;
  return !attributes.directory;
}

std::string FileDateText(const std::string& path) {
  Files& files = TheFiles();
  FileHandle file;
  if (int error = files.Open(path, OpenMode::Read, file)) RunTimeError(error);
  FileDate date;
  if (int error = files.LastWriteDate(file, date)) RunTimeError(error);
  if (int error = files.Close(file)) RunTimeError(error);
  return TwoDigits(date.month) + "/" + TwoDigits(date.day) + "/" + TwoDigits(date.year);
}

std::string FileSizeText(const std::string& path) {
  Files& files = TheFiles();
  FileHandle file;
  if (int error = files.Open(path, OpenMode::Read, file)) RunTimeError(error);
  std::int64_t length = 0;
  if (int error = files.Length(file, length)) RunTimeError(error);
  if (int error = files.Close(file)) RunTimeError(error);
  return RealToText(static_cast<double>(length), 10);
}

}  // namespace tarvex
