/*
 * Pins the 508-byte form in which a record is stored, by encoding records and comparing bytes at
 * literal offsets, then decoding them again. A text is stored as a length byte followed by a fixed
 * number of places, and numbers are four bytes, lowest first. Both directions limit a text to its
 * field: encoding cuts what is too long, and decoding distrusts a length byte that is too large.
 * The offsets are written out here on purpose, since changing them would make existing catalogues
 * unreadable.
 */
#include "catalogue/file_record.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

FileRecord SampleRecord() {
  FileRecord record;
  record.deleted = 1;
  // Four different bytes reveal a wrong byte order, the negative downloads below reveal a lost
  // sign, and the first and last description lines reveal a wrong line distance.
  record.recordNumber = 0x01020304;
  record.path = "/files/TOOLS.ZIP";
  record.editFlag = 7;
  record.size = "123456";
  record.name = "TOOLS.ZIP";
  record.date = "03/05/96";
  record.spare = 9;
  record.downloads = -2;
  record.description[0] = "First line";
  record.description[9] = "Tenth line";
  return record;
}

// Reads a stored text: the length is at the given offset and the characters start one byte after
// it.
std::string TextAt(const RecordBytes& bytes, int at) {
  return std::string(bytes.begin() + at + 1, bytes.begin() + at + 1 + bytes[at]);
}

TEST(FileRecord, EncodesEveryFieldAtItsOffsetLittleEndian) {
  RecordBytes bytes = EncodeRecord(SampleRecord());
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0x04);
  EXPECT_EQ(bytes[2], 0x03);
  EXPECT_EQ(bytes[3], 0x02);
  EXPECT_EQ(bytes[4], 0x01);
  EXPECT_EQ(TextAt(bytes, 5), "/files/TOOLS.ZIP");
  EXPECT_EQ(bytes[38], 7);
  EXPECT_EQ(TextAt(bytes, 39), "123456");
  EXPECT_EQ(TextAt(bytes, 47), "TOOLS.ZIP");
  EXPECT_EQ(TextAt(bytes, 60), "03/05/96");
  EXPECT_EQ(bytes[73], 9);
  // The downloads are -2, which is FE FF FF FF in two's complement with the lowest byte first.
  EXPECT_EQ(bytes[74], 0xFE);
  EXPECT_EQ(bytes[75], 0xFF);
  EXPECT_EQ(bytes[76], 0xFF);
  EXPECT_EQ(bytes[77], 0xFF);
  EXPECT_EQ(TextAt(bytes, 78), "First line");
  // A description line takes 43 bytes, one for the length and 42 for text, so the tenth starts at
  // 78 + 387 = 465 and the record ends at 508.
  EXPECT_EQ(TextAt(bytes, 78 + 9 * 43), "Tenth line");
  EXPECT_EQ(78 + 10 * 43, kRecordSize);
}

TEST(FileRecord, DecodesWhatItEncoded) {
  FileRecord record = SampleRecord();
  FileRecord back = DecodeRecord(EncodeRecord(record));
  EXPECT_EQ(back.deleted, record.deleted);
  EXPECT_EQ(back.recordNumber, record.recordNumber);
  EXPECT_EQ(back.path, record.path);
  EXPECT_EQ(back.editFlag, record.editFlag);
  EXPECT_EQ(back.size, record.size);
  EXPECT_EQ(back.name, record.name);
  EXPECT_EQ(back.date, record.date);
  EXPECT_EQ(back.spare, record.spare);
  EXPECT_EQ(back.downloads, record.downloads);
  EXPECT_EQ(back.description, record.description);
}

TEST(FileRecord, ZeroBytesAreAnEmptyRecord) {
  FileRecord record = DecodeRecord(RecordBytes{});
  EXPECT_EQ(record.recordNumber, 0);
  EXPECT_EQ(record.path, "");
  EXPECT_EQ(record.name, "");
  // The default record must encode to zeros only, because the catalogue's placeholder is a
  // zero-filled record.
  EXPECT_EQ(EncodeRecord(FileRecord{}), RecordBytes{});
}

// The member pointer lets one loop test several fields; at is the offset of the length byte, and
// max is the number of text places behind it.
struct FieldCase {
  const char* field;
  int at;
  int max;
  std::string FileRecord::*text;
};

// There are no gaps to absorb an overrun: size ends at 39 + 1 + 7 = 47, where name starts, and
// name ends at 47 + 1 + 12 = 60, where date starts.
const FieldCase kTextFields[] = {
    {"path", 5, 32, &FileRecord::path},
    {"size", 39, 7, &FileRecord::size},
    {"name", 47, 12, &FileRecord::name},
    {"date", 60, 12, &FileRecord::date},
};

TEST(FileRecord, LongerTextsAreCutToTheirFieldOnEncode) {
  for (const FieldCase& c : kTextFields) {
    FileRecord record;
    // Three characters too many for the field: a size of 10 characters must come back as its first
    // 7, with 7 in the length byte.
    record.*c.text = std::string(c.max, 'a') + "bcd";
    record.description[3] = std::string(42, 'x') + "yz";
    RecordBytes bytes = EncodeRecord(record);
    EXPECT_EQ(bytes[c.at], c.max) << c.field;
    FileRecord back = DecodeRecord(bytes);
    EXPECT_EQ(back.*c.text, std::string(c.max, 'a')) << c.field;
    EXPECT_EQ(back.description[3], std::string(42, 'x'));
  }
}

TEST(FileRecord, LengthByteAboveTheFieldReadsAsItsWidthAndNothingOutside) {
  for (const FieldCase& c : kTextFields) {
    RecordBytes bytes{};
    for (int i = 1; i <= c.max; ++i) bytes[c.at + i] = 'k';
    bytes[c.at + c.max + 1] = 'X';  // the first byte of the next field
    bytes[c.at] = 255;
    FileRecord record = DecodeRecord(bytes);
    EXPECT_EQ(record.*c.text, std::string(c.max, 'k')) << c.field;
  }
  RecordBytes bytes{};
  // Taken literally, 200 characters from here would run far past the end of the record. Limited to
  // 42, the text ends exactly at byte 507, the last one.
  bytes[78 + 9 * 43] = 200;  // the last description line, at the end of the record
  EXPECT_EQ(DecodeRecord(bytes).description[9].size(), 42u);
}

TEST(FileRecord, TheFirstEmptyDescriptionLineEndsTheDescription) {
  FileRecord record;
  EXPECT_EQ(DescriptionLength(record), 0);
  record.description[0] = "one";
  record.description[1] = "two";
  // Line index 2 is left empty, so this text does not count and the length is 2. With ten full
  // lines there is no empty line to stop at, and the length is 10.
  record.description[3] = "four, after an empty line";
  EXPECT_EQ(DescriptionLength(record), 2);
  for (auto& line : record.description) line = "full";
  EXPECT_EQ(DescriptionLength(record), 10);
}

}  // namespace
}  // namespace tarvex
