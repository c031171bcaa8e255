// What Search Files, New Files and TARVEX.USR read from outside: a block of up to four records
// of any bytes searched for a text of any bytes (the first input byte gives its length, up to
// 43; the records follow it, the last one filled up with zeros), the search of the block in
// place, 32 and 16 bytes at a time, against the plain comparison of each record's decoded
// fields; the first record's date read as a day; and the same input as a TARVEX.USR text,
// whose visits written back read the same.
#include <algorithm>
#include <vector>

#include "catalogue/file_record.h"
#include "catalogue/find_records.h"
#include "catalogue/last_visits.h"
#include "fuzz/fuzz_ground.h"

namespace {

constexpr std::size_t kMostRecords = 4;

bool PlainlyHolds(const tarvex::FileRecord& record, const std::string& upper) {
  using namespace tarvex;
  if (record.deleted != 0) return false;
  bool holds = upper.empty() || UpperText437(record.name).find(upper) != std::string::npos;
  for (int line = 0; line < DescriptionLength(record); ++line)
    holds = holds || UpperText437(record.description[std::size_t(line)]).find(upper) !=
                         std::string::npos;
  return holds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  if (size == 0) return 0;
  const std::size_t length = std::min<std::size_t>(data[0] % 44, size - 1);
  const std::string text(reinterpret_cast<const char*>(data + 1), length);
  const std::size_t rest = size - 1 - length;
  const std::size_t count =
      std::clamp<std::size_t>((rest + kRecordSize - 1) / kRecordSize, 1, kMostRecords);
  std::vector<RecordBytes> block(count, RecordBytes{});
  for (std::size_t i = 0; i < count && i * kRecordSize < rest; ++i)
    std::copy_n(data + 1 + length + i * kRecordSize,
                std::min<std::size_t>(rest - i * kRecordSize, kRecordSize), block[i].begin());
  const std::string upper = UpperText437(text);
  std::size_t first = count;
  for (std::size_t i = count; i-- > 0;)
    if (PlainlyHolds(DecodeRecord(block[i]), upper)) first = i;
  const SearchText search = MakeSearchText(text);
  for (bool wide : {true, false}) {
    SetWideSearch(wide);
    FuzzCheck(FirstHoldingText(block.data(), count, search) == first);
    FuzzCheck(RecordHoldsText(block[0], search) == (first == 0));
  }
  SetWideSearch(true);

  const RecordBytes& bytes = block[0];
  const FileRecord record = DecodeRecord(bytes);
  const std::int32_t key = DateKey(record.date);
  FuzzCheck(key == 0 || (key >= 19000101 && key <= 20991231));
  FuzzCheck(RecordDatedFrom(bytes, 0) == (record.deleted == 0 && key != 0));
  if (record.deleted == 0 && key != 0)
    FuzzCheck(RecordDatedFrom(bytes, key) && !RecordDatedFrom(bytes, key + 1));

  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::vector<Visit> visits = ParseVisits(file);
  const std::string written = VisitsText(visits);
  const std::vector<Visit> again = ParseVisits(written);
  FuzzCheck(again.size() == visits.size());
  for (std::size_t i = 0; i < again.size(); ++i)
    FuzzCheck(again[i].name == visits[i].name && again[i].date == visits[i].date);
  FuzzCheck(VisitsText(again) == written);
  FuzzCheck(std::count(written.begin(), written.end(), '\n') == long(visits.size()));
  return 0;
}
