#pragma once
// What in a record's bytes no writer of the catalogue produces: the faults a check reports.
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/file_record.h"

namespace tarvex {

// "path length 40 over 32", "deleted byte 7": one text per fault of the record at that 0-based
// position, in field order. Decoding and encoding the record again mends every one of them
// (a deleted byte other than 0 becomes 1). A mismatched record number is reported as well.
std::vector<std::string> RecordFaults(const RecordBytes& bytes, std::int32_t position);

// The decoded record as it is to be stored again: lengths within their fields, the record
// number its position, the deleted mark 0 or 1.
RecordBytes MendedRecord(FileRecord record, std::int32_t position);

}  // namespace tarvex
