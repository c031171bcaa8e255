// Line input fed caller bytes: the first byte is the length limit, the second chooses InputText
// or InputUpper and ANSI or plain. The line kept never exceeds the limit and holds only
// printable characters (no small letters for InputUpper).
#include "console/line_input.h"
#include "doorkit/session.h"
#include "fuzz/fuzz_ground.h"
#include "harness/kit_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  if (size < 2) return 0;
  FakePlatform& fakes = FreshGround();
  SetUpKitGround(fakes);
  // A caller who holds XOFF waits until the carrier drops; this one hangs up after two hours.
  fakes.lineState.hangUpAtMs = fakes.clock.nowMs + 2 * 3600 * 1000LL;
  CallerOnLine();
  const int maxLength = data[0];
  const bool upper = data[1] & 1;
  DoorSession.graphics = data[1] & 2;
  fakes.CallerTypes(Bytes(data + 2, size - 2));
  std::string text = "untouched";
  RunToEnd([&] { upper ? InputUpper(text, maxLength) : InputText(text, maxLength); });
  if (text != "untouched") {
    FuzzCheck(int(text.size()) <= maxLength);
    for (unsigned char c : text) FuzzCheck(c >= 32 && c <= 126 && !(upper && c >= 'a' && c <= 'z'));
  }
  TearDownKitGround();
  return 0;
}
