// A size or time text as the catalogue and the lists hold them: read as a number, written back,
// given its thousands separators, and turned into a transfer time at the usual line speeds.
#include "browse/estimate.h"
#include "console/convert.h"
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  const std::string text = Bytes(data, size);
  const std::int32_t whole = TextToInt(text);
  if (whole >= 1) FuzzCheck(RealToText(whole, 10) == IntToText(whole));
  const double real = TextToReal(text);
  for (int base : {2, 10, 16}) RealToText(real, base);

  std::string grouped = text;
  InsertThousands(grouped);
  std::string ungrouped;
  for (char c : grouped)
    if (c != ',') ungrouped += c;
  std::string plain;
  for (char c : text)
    if (c != ',') plain += c;
  // A text grown past 255 characters keeps its first 255.
  FuzzCheck(grouped.size() <= 255 && plain.starts_with(ungrouped));
  if (grouped.size() < 255) FuzzCheck(ungrouped == plain);

  for (std::int32_t speed : {-1, 0, 300, 2400, 38400, 115200}) WholeMinutes(TransferTime(text, speed));
  WholeMinutes(text);
  return 0;
}
