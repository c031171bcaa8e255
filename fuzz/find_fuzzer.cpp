// What Search Files, New Files and TARVEX.USR read from outside: a record of any 508 bytes
// searched for a text of any bytes (the first input byte gives its length, up to 43), the
// in-place search against the plain comparison of the record's decoded fields, the record's
// date read as a day; and the same input as a TARVEX.USR text, whose visits written back read
// the same.
#include <algorithm>

#include "catalogue/file_record.h"
#include "catalogue/find_records.h"
#include "catalogue/last_visits.h"
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  if (size == 0) return 0;
  const std::size_t length = std::min<std::size_t>(data[0] % 44, size - 1);
  const std::string text(reinterpret_cast<const char*>(data + 1), length);
  RecordBytes bytes{};
  std::copy_n(data + 1 + length, std::min(size - 1 - length, bytes.size()), bytes.begin());
  const FileRecord record = DecodeRecord(bytes);
  const std::string upper = UpperText437(text);
  bool plain = record.deleted == 0 &&
               (upper.empty() || UpperText437(record.name).find(upper) != std::string::npos);
  for (int line = 0; record.deleted == 0 && line < DescriptionLength(record); ++line)
    plain = plain || UpperText437(record.description[std::size_t(line)]).find(upper) !=
                         std::string::npos;
  FuzzCheck(RecordHoldsText(bytes, MakeSearchText(text)) == plain);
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
