// A catalogue record of any 508 bytes (a shorter input is padded with zeros): decoded, encoded
// again without change, and shown as the file list's entry to a caller on line; the byte after
// the record chooses ANSI or plain and the line speed.
#include <algorithm>

#include "browse/file_list.h"
#include "catalogue/database.h"
#include "catalogue/file_record.h"
#include "doorkit/session.h"
#include "fuzz/fuzz_ground.h"
#include "harness/kit_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  RecordBytes bytes{};
  std::copy_n(data, std::min<std::size_t>(size, bytes.size()), bytes.begin());
  const FileRecord record = DecodeRecord(bytes);
  FuzzCheck(EncodeRecord(DecodeRecord(EncodeRecord(record))) == EncodeRecord(record));
  FuzzCheck(DecodeName(bytes) == record.name);
  const int lines = DescriptionLength(record);
  FuzzCheck(lines >= 0 && lines <= kDescriptionLines);

  const std::uint8_t caller = size > bytes.size() ? data[bytes.size()] : 0;
  const std::int32_t speeds[] = {300, 2400, 19200, 115200};
  FakePlatform& fakes = FreshGround();
  SetUpKitGround(fakes);
  // A caller who holds XOFF waits until the carrier drops; this one hangs up after two hours.
  fakes.lineState.hangUpAtMs = fakes.clock.nowMs + 2 * 3600 * 1000LL;
  CallerOnLine(speeds[caller & 3]);
  DoorSession.graphics = caller & 4;
  CurrentRecord = record;
  RunToEnd(WriteListEntry);
  TearDownKitGround();
  return 0;
}
