// A catalogue record of any 508 bytes (a shorter input is padded with zeros): decoded, encoded
// again without change, and shown as the file list's entry to a caller on line; the byte after
// the record chooses ANSI or plain and the line speed. Whatever the record holds, its safe
// description lines keep one byte per byte, and the entry steers no terminal.
#include <algorithm>

#include "browse/file_list.h"
#include "catalogue/database.h"
#include "catalogue/description_text.h"
#include "catalogue/file_record.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "fuzz/fuzz_ground.h"
#include "harness/kit_ground.h"

namespace {

// Printable characters, CR and LF, and colour sequences (ESC [ digits and ";" ending in "m").
bool OnlyTextAndColour(const std::string& sent) {
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto c = static_cast<unsigned char>(sent[i]);
    if (c == '\r' || c == '\n' || (c >= 32 && c != 127)) continue;
    if (c != 0x1b || i + 1 >= sent.size() || sent[i + 1] != '[') return false;
    i += 2;
    while (i < sent.size() && ((sent[i] >= '0' && sent[i] <= '9') || sent[i] == ';')) ++i;
    if (i >= sent.size() || sent[i] != 'm') return false;
  }
  return true;
}

void CheckSafeLine(const std::string& line) {
  const std::string safe = tarvex::SafeDescriptionLine(line);
  tarvex::FuzzCheck(safe.size() == std::min<std::size_t>(line.size(), 42));
  for (std::size_t i = 0; i < safe.size(); ++i)
    tarvex::FuzzCheck(safe[i] == line[i] || safe[i] == ' ');
  tarvex::FuzzCheck(tarvex::SafeDescriptionLine(safe) == safe);
  tarvex::FuzzCheck(OnlyTextAndColour(safe));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  RecordBytes bytes{};
  std::copy_n(data, std::min<std::size_t>(size, bytes.size()), bytes.begin());
  const FileRecord record = DecodeRecord(bytes);
  FuzzCheck(EncodeRecord(DecodeRecord(EncodeRecord(record))) == EncodeRecord(record));
  FuzzCheck(DecodeName(bytes) == record.name);
  const int lines = DescriptionLength(record);
  FuzzCheck(lines >= 0 && lines <= kDescriptionLines);
  for (const std::string& line : record.description) CheckSafeLine(line);

  const std::uint8_t caller = size > bytes.size() ? data[bytes.size()] : 0;
  const std::int32_t speeds[] = {300, 2400, 19200, 115200};
  FakePlatform& fakes = FreshGround();
  SetUpKitGround(fakes);
  // A caller who holds XOFF waits until the carrier drops; this one hangs up after two hours.
  fakes.lineState.hangUpAtMs = fakes.clock.nowMs + 2 * 3600 * 1000LL;
  CallerOnLine(speeds[caller & 3]);
  DoorSession.graphics = caller & 4;
  CurrentRecord = record;
  RunToEnd([] {
    WriteListEntry();
    ComFlush();
  });
  FuzzCheck(OnlyTextAndColour(fakes.lineState.sent));
  TearDownKitGround();
  return 0;
}
