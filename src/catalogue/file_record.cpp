/*
 * Converts a FileRecord to its 508 bytes and back, using one table of offsets for both directions.
 * Numbers take four bytes, lowest first; each text takes a length byte and then its full width,
 * used or not. Both directions limit text lengths to the field, so a long text or a bad length
 * byte cannot spill into the next field.
 */
#include "catalogue/file_record.h"

#include <algorithm>
#include <cstddef>

namespace tarvex {

namespace {

// Field offsets and widths of the 508-byte record.
constexpr std::size_t kDeletedAt = 0;
// Fields follow one another without padding, so this number starts at an odd offset and has to be
// moved byte by byte.
constexpr std::size_t kRecordNumberAt = 1;
constexpr std::size_t kPathAt = kPathFieldAt;
constexpr std::size_t kPathMax = kPathFieldMax;
constexpr std::size_t kEditFlagAt = 38;
constexpr std::size_t kSizeAt = kSizeFieldAt;
constexpr std::size_t kSizeMax = kSizeFieldMax;
constexpr std::size_t kNameAt = kNameFieldAt;
constexpr std::size_t kNameMax = kNameFieldMax;
constexpr std::size_t kDateAt = kDateFieldAt;
constexpr std::size_t kDateMax = kDateFieldMax;
constexpr std::size_t kSpareAt = 73;
constexpr std::size_t kDownloadsAt = 74;
constexpr std::size_t kDescriptionAt = kDescriptionFieldAt;
constexpr std::size_t kDescriptionMax = kDescriptionFieldMax;
constexpr std::size_t kDescriptionStride = kDescriptionFieldStride;

// 78 + 10 * 43 = 508: the description lines must end exactly where the record does.
static_assert(kDescriptionAt + kDescriptionLines * kDescriptionStride == kRecordSize);

void PutInt32(RecordBytes& bytes, std::size_t at, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  // 300 is stored as 44, 1, 0, 0, and -1 as four bytes of 255.
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t GetInt32(const RecordBytes& bytes, std::size_t at) {
  std::uint32_t bits = 0;
  // Widened to unsigned before the shift: a top byte of 128 or more would otherwise be shifted
  // into the sign bit of an int.
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t(bytes[at + i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

// The bytes behind the text's length are written as zeros.
void PutText(RecordBytes& bytes, std::size_t at, std::size_t max, const std::string& text) {
  std::size_t length = std::min(text.size(), max);
  bytes[at] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, bytes.begin() + at + 1);
}

std::string GetText(const RecordBytes& bytes, std::size_t at, std::size_t max) {
  // A length byte of 200 in the name field gives 12 characters. Zeros within the length are kept
  // as characters, not taken as an end.
  std::size_t length = std::min<std::size_t>(bytes[at], max);
  auto first = bytes.begin() + at + 1;
  return std::string(first, first + length);
}

}  // namespace

RecordBytes EncodeRecord(const FileRecord& record) {
  // PutText writes only the length and the characters, so the zeros behind short texts come from
  // this initialiser.
  RecordBytes bytes{};
  bytes[kDeletedAt] = record.deleted;
  PutInt32(bytes, kRecordNumberAt, record.recordNumber);
  PutText(bytes, kPathAt, kPathMax, record.path);
  bytes[kEditFlagAt] = record.editFlag;
  PutText(bytes, kSizeAt, kSizeMax, record.size);
  PutText(bytes, kNameAt, kNameMax, record.name);
  PutText(bytes, kDateAt, kDateMax, record.date);
  bytes[kSpareAt] = record.spare;
  PutInt32(bytes, kDownloadsAt, record.downloads);
  for (std::size_t line = 0; line < kDescriptionLines; ++line)
    PutText(bytes, kDescriptionAt + line * kDescriptionStride, kDescriptionMax,
            record.description[line]);
  return bytes;
}

FileRecord DecodeRecord(const RecordBytes& bytes) {
  FileRecord record;
  record.deleted = bytes[kDeletedAt];
  record.recordNumber = GetInt32(bytes, kRecordNumberAt);
  record.path = GetText(bytes, kPathAt, kPathMax);
  record.editFlag = bytes[kEditFlagAt];
  record.size = GetText(bytes, kSizeAt, kSizeMax);
  record.name = GetText(bytes, kNameAt, kNameMax);
  record.date = GetText(bytes, kDateAt, kDateMax);
  record.spare = bytes[kSpareAt];
  record.downloads = GetInt32(bytes, kDownloadsAt);
  for (std::size_t line = 0; line < kDescriptionLines; ++line)
    record.description[line] =
        GetText(bytes, kDescriptionAt + line * kDescriptionStride, kDescriptionMax);
  return record;
}

std::string DecodeName(const RecordBytes& bytes) { return GetText(bytes, kNameAt, kNameMax); }

std::int32_t DecodeRecordNumber(const RecordBytes& bytes) {
  return GetInt32(bytes, kRecordNumberAt);
}

int DescriptionLength(const FileRecord& record) {
  int lines = 0;
  while (lines < kDescriptionLines && !record.description[lines].empty()) ++lines;
  return lines;
}

}  // namespace tarvex
