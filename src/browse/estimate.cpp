#include "browse/estimate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "catalogue/size_text.h"
#include "console/convert.h"
#include "doorkit/session.h"

namespace tarvex {

double SizeBytes(const std::string& sizeText) {
  double bytes = 0;
  if (ReadUnitSize(sizeText, bytes)) return bytes;
  return TextToReal(sizeText);
}

std::size_t PutSizeShown(std::string_view sizeField, char* out) {
  const std::string_view text = sizeField.substr(0, kSizeFieldMax);
  const std::size_t size = text.size();
  if (size == 0) return 0;
  // Most sizes are plain digits, and a text that ends in a digit is not in the unit form.
  const bool digitLast = text.back() >= '0' && text.back() <= '9';
  if (!digitLast && IsUnitSize(text)) {
    for (std::size_t at = 0; at < size; ++at) out[at] = text[at];
    return size;
  }
  // As InsertThousands groups: one to three characters, then each three behind a comma.
  const std::size_t first = size % 3 == 0 ? 3 : size % 3;
  for (std::size_t at = 0; at < first; ++at) out[at] = text[at];
  std::size_t length = first;
  for (std::size_t at = first; at < size; at += 3) {
    out[length] = ',';
    std::memcpy(out + length + 1, text.data() + at, 3);
    length += 4;
  }
  return length;
}

std::string SizeShown(const std::string& sizeText) {
  double bytes = 0;
  if (ReadUnitSize(sizeText, bytes)) return sizeText;
  std::string shown = sizeText;
  InsertThousands(shown);
  return shown;
}

std::string TransferTime(const std::string& sizeText, std::int32_t lineSpeed) {
  if (lineSpeed <= 0) return "00:00";
  double bytes = SizeBytes(sizeText);
  // A damaged size such as "9e9999" reads as infinity; it is shown like an unreadable one.
  if (!std::isfinite(bytes)) bytes = 0;
  double seconds = bytes / (lineSpeed / 10.0);
  double minutes = seconds / 60;
  // The whole seconds modulo 60, taken on the real value so that no size overflows an integer.
  double wholeSeconds = seconds < 1 ? 0 : std::floor(seconds);
  auto s = static_cast<std::int64_t>(std::fmod(wholeSeconds, 60));
  if (minutes >= 1) return RealToText(minutes, 10) + ":" + IntToText(s);
  return "00:" + IntToText(s);
}

double WholeMinutes(const std::string& transferTime) { return TextToReal(transferTime); }

bool TimeAllows(std::int16_t minutesLeft, double total) {
  if (minutesLeft > total) return true;
  return DoorConfig.allowOverTime != "NO";
}

}  // namespace tarvex
