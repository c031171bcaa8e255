// What the local terminal delivers: ncurses key codes and characters as PC keys, and typed UTF-8
// as code page 437; text drawn as glyphs reads back as the same bytes.
#include <cstring>

#include "fuzz/fuzz_ground.h"
#include "platform/cp437.h"
#include "screen/terminal_keys.h"
#include "screen/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  if (size >= 4) {
    std::uint32_t code = 0;
    std::memcpy(&code, data, 4);
    PcKeyOfCursesKey(int(code));
    LocalKey key;
    if (PcKeyOfCharacter(char32_t(code), key) && code < 127) FuzzCheck(key.character == code);
  }
  const std::string text = Bytes(data, size);
  FuzzCheck(Utf8ToCp437(text).size() <= text.size());
  FirstCodePoint(text);

  // Control glyphs are not typed back as control codes, and 255 (no-break space) is drawn as
  // a plain blank.
  std::string printable;
  for (unsigned char c : text)
    if ((c >= 32 && c != 127 && c != 255) || c == '\r' || c == '\n' || c == '\t' || c == 7)
      printable += char(c);
  FuzzCheck(Utf8ToCp437(Cp437ToUtf8(printable)) == printable);
  return 0;
}
