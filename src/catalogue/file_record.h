#pragma once
// The 508-byte catalogue record, encoded field by field (little-endian).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

inline constexpr int kRecordSize = 508;
inline constexpr int kDescriptionLines = 10;

struct FileRecord {
  std::uint8_t deleted = 0;
  std::int32_t recordNumber = 0;
  std::string path;  // max 32
  std::uint8_t editFlag = 0;
  std::string size;  // max 7
  std::string name;  // max 12
  std::string date;  // max 12
  std::uint8_t spare = 0;
  std::int32_t downloads = 0;
  std::array<std::string, kDescriptionLines> description;  // max 42 each
};

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// Where the text fields lie in the bytes (each a length byte, then the characters) and how
// long their texts may be, for scans that look at them in place.
inline constexpr std::size_t kPathFieldAt = 5;
inline constexpr std::size_t kPathFieldMax = 32;
inline constexpr std::size_t kSizeFieldAt = 39;
inline constexpr std::size_t kSizeFieldMax = 7;
inline constexpr std::size_t kNameFieldAt = 47;
inline constexpr std::size_t kNameFieldMax = 12;
inline constexpr std::size_t kDateFieldAt = 60;
inline constexpr std::size_t kDateFieldMax = 12;
inline constexpr std::size_t kDescriptionFieldAt = 78;
inline constexpr std::size_t kDescriptionFieldMax = 42;
inline constexpr std::size_t kDescriptionFieldStride = kDescriptionFieldMax + 1;

// Texts longer than their field are cut to its width.
RecordBytes EncodeRecord(const FileRecord& record);
// A length byte above its field's maximum reads as the maximum.
FileRecord DecodeRecord(const RecordBytes& bytes);

// Single fields, for searches that look at nothing else.
std::string DecodeName(const RecordBytes& bytes);
// A text field's characters where they lie in the bytes, for scans that only compare or copy
// them (the length byte read as DecodeRecord reads it: one above the field's maximum reads as
// the maximum, so nothing outside the field is seen). Inline: a scan asks for them per record.
inline std::string_view FieldView(const RecordBytes& bytes, std::size_t at, std::size_t max) {
  const std::size_t length = bytes[at] < max ? bytes[at] : max;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()) + at + 1, length);
}
inline std::string_view PathView(const RecordBytes& bytes) {
  return FieldView(bytes, kPathFieldAt, kPathFieldMax);
}
inline std::string_view NameView(const RecordBytes& bytes) {
  return FieldView(bytes, kNameFieldAt, kNameFieldMax);
}
inline std::string_view SizeView(const RecordBytes& bytes) {
  return FieldView(bytes, kSizeFieldAt, kSizeFieldMax);
}
inline std::string_view DateView(const RecordBytes& bytes) {
  return FieldView(bytes, kDateFieldAt, kDateFieldMax);
}
inline std::string_view DescriptionView(const RecordBytes& bytes, int line) {
  return FieldView(bytes, kDescriptionFieldAt + std::size_t(line) * kDescriptionFieldStride,
                   kDescriptionFieldMax);
}
inline bool DecodeDeleted(const RecordBytes& bytes) { return bytes[0] != 0; }
std::int32_t DecodeRecordNumber(const RecordBytes& bytes);

// The number of description lines in use: the first empty line ends the description, whatever
// the lines after it hold.
int DescriptionLength(const FileRecord& record);

}  // namespace tarvex
