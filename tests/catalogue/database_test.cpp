/*
 * Checks how catalogue records are counted, read, written and scanned on real files that the
 * Scenario fixture sets up. The calls share globals: CountRecords and OpenDatabase set
 * RecordCount, while reads and scans fill CurrentRecord. Positions passed to ReadRecord start at
 * 1, and position 1 is the zero-filled placeholder, so the first file is at 2. WriteRecord takes
 * its place from the record's own recordNumber, which is one less than the position. Failures end
 * the program, so they are observed through ExitCodeOf.
 */
#include "catalogue/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "harness/exit_code.h"
#include "harness/scenario.h"
#include "platform/program_exit.h"

namespace tarvex {
namespace {

FileRecord Named(const std::string& name) {
  FileRecord record;
  record.name = name;
  record.path = "/files/" + name;
  record.size = "1000";
  return record;
}

class DatabaseTest : public ::testing::Test {
 protected:
  Scenario scenario;
};

// The placeholder is one record of zero bytes, so a new catalogue counts 1, not 0.
TEST_F(DatabaseTest, OpenDatabaseCreatesThePlaceholderWhenThereIsNoCatalogue) {
  OpenDatabase();
  EXPECT_EQ(scenario.ReadFile(kDatabaseName), std::string(kRecordSize, '\0'));
  EXPECT_EQ(RecordCount, 1);
}

TEST_F(DatabaseTest, OpenDatabaseLeavesAnExistingCatalogueAsItIs) {
  scenario.WriteCatalogue({Named("A.ZIP"), Named("B.ZIP")});
  std::string before = scenario.ReadFile(kDatabaseName);
  OpenDatabase();
  EXPECT_EQ(scenario.ReadFile(kDatabaseName), before);
  EXPECT_EQ(RecordCount, 3);
}

// A directory under the catalogue's name makes the open fail with something other than "not
// there". Creating the placeholder is right only for a missing file; on other errors the program
// must end and leave what is there.
TEST_F(DatabaseTest, ACatalogueThatExistsButCannotBeOpenedIsNeverReplaced) {
  ASSERT_EQ(mkdir(kDatabaseName, 0755), 0);
  EXPECT_EQ(ExitCodeOf(OpenDatabase), EISDIR);
  struct stat info;
  ASSERT_EQ(stat(kDatabaseName, &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(DatabaseTest, CountRecordsIgnoresAPartialTrailingRecordAndAMissingFile) {
  CountRecords();
  EXPECT_EQ(RecordCount, 0);
  // Two records of 508 bytes make 1016, so 1020 bytes hold two whole records and four bytes that
  // do not count.
  scenario.WriteFile(kDatabaseName, std::string(1020, '\0'));
  CountRecords();
  EXPECT_EQ(RecordCount, 2);
}

TEST_F(DatabaseTest, AppendingWritesAtTheEndWithTheCountAsRecordNumber) {
  scenario.WriteCatalogue({Named("A"), Named("B"), Named("C"), Named("D")});
  CountRecords();
  ASSERT_EQ(RecordCount, 5);
  CurrentRecord = Named("NEW.ZIP");
  // With the placeholder and four files the count is 5, and number 5 is the first free place:
  // offset 5 * 508 = 2540, position 6.
  CurrentRecord.recordNumber = RecordCount;
  WriteRecord(CurrentRecord);
  std::string file = scenario.ReadFile(kDatabaseName);
  ASSERT_EQ(file.size(), 6u * kRecordSize);
  // The number follows the one-byte deleted flag, lowest byte first. The explicit length keeps the
  // three zero bytes in the expected text.
  EXPECT_EQ(file.substr(2540 + 1, 4), std::string("\x05\0\0\0", 4));
  CountRecords();
  ReadRecord(6, CurrentRecord);
  EXPECT_EQ(CurrentRecord.name, "NEW.ZIP");
  EXPECT_EQ(CurrentRecord.recordNumber, 5);
}

TEST_F(DatabaseTest, UpdatingPutsTheRecordBackAtItsOwnPosition) {
  scenario.WriteCatalogue({Named("A"), Named("B"), Named("C")});
  // Position 3 is the second file, B, and index 2 in what ReadCatalogue returns, because the
  // placeholder is index 0. The neighbours are checked to show that the write touched no other
  // record.
  ReadRecord(3, CurrentRecord);
  CurrentRecord.downloads = 41;
  WriteRecord(CurrentRecord);
  std::vector<FileRecord> records = scenario.ReadCatalogue();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2].downloads, 41);
  EXPECT_EQ(records[1].downloads, 0);
  EXPECT_EQ(records[3].downloads, 0);
}

TEST_F(DatabaseTest, ReadingAtOrPastTheEndIsShortReadError) {
  scenario.WriteCatalogue({Named("A")});
  // The 300 extra bytes are less than a record, so the count stays 2. Reading position 3 then
  // finds some bytes but too few, while position 40 finds none; both must give the same error.
  scenario.WriteFile(kDatabaseName, scenario.ReadFile(kDatabaseName) + std::string(300, 'x'));
  CountRecords();
  ASSERT_EQ(RecordCount, 2);
  EXPECT_EQ(ExitCodeOf([] { ReadRecord(RecordCount + 1, CurrentRecord); }), kShortRead);
  EXPECT_EQ(ExitCodeOf([] { ReadRecord(40, CurrentRecord); }), kShortRead);
}

// Unlike OpenDatabase, neither a read nor a write may create the file; a write that did would
// leave a catalogue without its placeholder.
TEST_F(DatabaseTest, OperationsOnAMissingCatalogueEndWithTheSystemError) {
  EXPECT_EQ(ExitCodeOf([] { ReadRecord(1, CurrentRecord); }), ENOENT);
  EXPECT_EQ(ExitCodeOf([] { WriteRecord(FileRecord{}); }), ENOENT);
  EXPECT_FALSE(scenario.FileThere(kDatabaseName));
}

TEST_F(DatabaseTest, ATypedPathOf35CharactersIsStoredAsItsFirst32) {
  OpenDatabase();
  CurrentRecord = Named("LONG.ZIP");
  // The path field holds 32 characters, so the trailing "xyz" is lost on writing without an error.
  CurrentRecord.path = std::string(32, 'p') + "xyz";
  CurrentRecord.recordNumber = RecordCount;
  WriteRecord(CurrentRecord);
  CountRecords();
  ReadRecord(2, CurrentRecord);
  EXPECT_EQ(CurrentRecord.path, std::string(32, 'p'));
}

// Resetting is not emptying: whoever reuses a record for another file must still overwrite its
// texts, number and downloads.
TEST_F(DatabaseTest, ResetRecordClearsOnlyTheThreeFlagBytes) {
  FileRecord record = Named("KEEP.ZIP");
  record.deleted = 1;
  record.editFlag = 5;
  record.spare = 6;
  record.recordNumber = 8;
  record.downloads = 3;
  record.date = "01/02/03";
  record.description[0] = "kept";
  ResetRecord(record);
  EXPECT_EQ(record.deleted, 0);
  EXPECT_EQ(record.editFlag, 0);
  EXPECT_EQ(record.spare, 0);
  EXPECT_EQ(record.name, "KEEP.ZIP");
  EXPECT_EQ(record.path, "/files/KEEP.ZIP");
  EXPECT_EQ(record.size, "1000");
  EXPECT_EQ(record.date, "01/02/03");
  EXPECT_EQ(record.recordNumber, 8);
  EXPECT_EQ(record.downloads, 3);
  EXPECT_EQ(record.description[0], "kept");
}

// The work file has its own count and buffer. RecordCount staying 0 and the catalogue staying
// absent show that the two sets do not mix.
TEST_F(DatabaseTest, ThePackTwinsWorkOnTheWorkFileAndItsBuffer) {
  OpenPackFile();
  EXPECT_EQ(scenario.ReadFile(kPackFileName), std::string(kRecordSize, '\0'));
  EXPECT_EQ(PackRecordCount, 1);
  EXPECT_FALSE(scenario.FileThere(kDatabaseName));
  PackRecord = Named("P.ZIP");
  PackRecord.recordNumber = PackRecordCount;
  WritePackRecord(PackRecord);
  CountPackRecords();
  EXPECT_EQ(PackRecordCount, 2);
  EXPECT_EQ(RecordCount, 0);
}

TEST_F(DatabaseTest, ScanRecordsVisitsRecordsAsReadRecordWouldAcrossBlocks) {
  std::vector<FileRecord> records;
  // With the placeholder this gives positions 2 to 301, enough to make the scan read more than one
  // block.
  for (int i = 1; i <= 300; ++i) records.push_back(Named("F" + std::to_string(i)));
  scenario.WriteCatalogue(records);
  CountRecords();
  std::vector<std::string> seen;
  // The visitor gets the undecoded bytes, and its false means "go on". When it returns true the
  // scan stops and returns that position; 0 means that nothing matched, which is free for this as
  // positions start at 1.
  auto collect = [&seen](const RecordBytes& bytes) {
    seen.push_back(DecodeName(bytes));
    return false;
  };
  EXPECT_EQ(ScanRecords(2, RecordCount, collect), 0);
  ASSERT_EQ(seen.size(), 300u);
  EXPECT_EQ(seen[0], "F1");
  EXPECT_EQ(seen[299], "F300");
  EXPECT_EQ(CurrentRecord.name, "F300");

  auto named = [](const std::string& name) {
    return [name](const RecordBytes& bytes) { return DecodeName(bytes) == name; };
  };
  // F200 is the 200th file, so it has record number 200 and position 201. The scan also leaves it
  // decoded in CurrentRecord.
  EXPECT_EQ(ScanRecords(2, RecordCount, named("F200")), 201);
  EXPECT_EQ(CurrentRecord.name, "F200");
  EXPECT_EQ(CurrentRecord.recordNumber, 200);
  EXPECT_EQ(ScanRecords(5, 4, named("F1")), 0);  // an empty range reads nothing

  // The last record is at 301, so a scan up to 305 runs out of file. CurrentRecord held F200
  // before, and F300 afterwards shows that the records ahead of the end were still visited before
  // the error.
  EXPECT_EQ(ExitCodeOf([] {
              ScanRecords(290, 305, [](const RecordBytes&) { return false; });
            }),
            kShortRead);
  EXPECT_EQ(CurrentRecord.name, "F300");
}

}  // namespace
}  // namespace tarvex
