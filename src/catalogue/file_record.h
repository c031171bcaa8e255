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

// Where the name and the description lines lie in the bytes (each a length byte, then the
// characters), for scans that look at them in place.
inline constexpr std::size_t kNameFieldAt = 47;
inline constexpr std::size_t kNameFieldMax = 12;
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
// them (the length byte read as DecodeRecord reads it).
std::string_view PathView(const RecordBytes& bytes);
std::string_view NameView(const RecordBytes& bytes);
std::string_view SizeView(const RecordBytes& bytes);
std::string_view DateView(const RecordBytes& bytes);
std::string_view DescriptionView(const RecordBytes& bytes, int line);
inline bool DecodeDeleted(const RecordBytes& bytes) { return bytes[0] != 0; }
std::int32_t DecodeRecordNumber(const RecordBytes& bytes);

// The number of description lines in use: the first empty line ends the description, whatever
// the lines after it hold.
int DescriptionLength(const FileRecord& record);

}  // namespace tarvex
