#include "catalogue/record_check.h"

namespace tarvex {

namespace {

struct TextField {
  const char* name;
  int at;  // offset of the length byte
  int maximum;
};

constexpr TextField kTextFields[] = {
    {"path", 5, 32},          {"size", 39, 7},          {"name", 47, 12},
    {"date", 60, 12},         {"description 1", 78, 42}, {"description 2", 121, 42},
    {"description 3", 164, 42}, {"description 4", 207, 42}, {"description 5", 250, 42},
    {"description 6", 293, 42}, {"description 7", 336, 42}, {"description 8", 379, 42},
    {"description 9", 422, 42}, {"description 10", 465, 42},
};

}  // namespace

std::vector<std::string> RecordFaults(const RecordBytes& bytes, std::int32_t position) {
  std::vector<std::string> faults;
  if (bytes[0] > 1) faults.push_back("deleted byte " + std::to_string(bytes[0]));
  const std::int32_t number = DecodeRecordNumber(bytes);
  if (number != position) faults.push_back("record number " + std::to_string(number));
  for (const TextField& field : kTextFields)
    if (bytes[std::size_t(field.at)] > field.maximum)
      faults.push_back(std::string(field.name) + " length " +
                       std::to_string(bytes[std::size_t(field.at)]) + " over " +
                       std::to_string(field.maximum));
  return faults;
}

RecordBytes MendedRecord(FileRecord record, std::int32_t position) {
  record.recordNumber = position;
  record.deleted = record.deleted != 0 ? 1 : 0;
  return EncodeRecord(record);
}

}  // namespace tarvex
