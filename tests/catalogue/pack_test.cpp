/*
 * Tests packing, which drops deleted records from the catalogue, renumbers the others and clears
 * their flag bytes. The kept records go into a work file that then takes the catalogue's place by
 * a rename, so a failure leaves either the old content or the packed content, never a mixture.
 * Tests write a catalogue through Scenario, run PackDatabase and read the result back. For
 * failures they put a FaultyFiles object into the global platform, and must put the real files
 * back before going on.
 */
#include "catalogue/pack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "catalogue/database.h"
#include "harness/exit_code.h"
#include "harness/faulty_files.h"
#include "harness/scenario.h"
#include "platform/program_exit.h"

namespace tarvex {
namespace {

// Fills the fields with values other than their defaults, and makes path and description depend on
// the name, so a record mixed from two others would show.
FileRecord Named(const std::string& name, std::uint8_t deleted = 0) {
  FileRecord record;
  record.deleted = deleted;
  record.name = name;
  record.path = "/files/" + name;
  record.size = "2048";
  record.date = "12/31/01";
  record.downloads = 4;
  record.description[0] = name + " line 1";
  record.description[1] = name + " line 2";
  return record;
}

// The placeholder has no name, so it appears as "" at the front of the lists expected below.
std::vector<std::string> NamesOf(const std::vector<FileRecord>& records) {
  std::vector<std::string> names;
  for (const FileRecord& record : records) names.push_back(record.name);
  return names;
}

// Holds the fixture for two suites, so that both get a Scenario while their tests are reported
// under separate names.
class PackTestBase : public ::testing::Test {
 protected:
  Scenario scenario;
};

class PackTest : public PackTestBase {};

TEST_F(PackTest, APlaceholderOnlyCatalogueStaysThePlaceholder) {
  OpenDatabase();
  PackDatabase();
  EXPECT_EQ(scenario.ReadFile(kDatabaseName), std::string(kRecordSize, '\0'));
  EXPECT_FALSE(scenario.FileThere(kPackFileName));
}

TEST_F(PackTest, DeletedRecordsGoAndTheRestAreRenumberedInOrder) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> deleted;  // of the files 2, 3, 4, ...
    std::vector<std::string> kept;
  };
  // Index i in the deleted list is position i + 2, as the placeholder is position 1. With {0, 0,
  // 1, 0, 0} the third file, R4, goes, and R5 moves from record number 4 to 3.
  const Case cases[] = {
      {"record 4 deleted", {0, 0, 1, 0, 0}, {"", "R2", "R3", "R5", "R6"}},
      {"all deleted", {1, 1, 1}, {""}},
      {"none deleted", {0, 0}, {"", "R2", "R3"}},
      {"any non-zero flag counts", {0, 1, 2, 0}, {"", "R2", "R5"}},
  };
  for (const Case& c : cases) {
    std::vector<FileRecord> records;
    for (std::size_t i = 0; i < c.deleted.size(); ++i)
      records.push_back(Named("R" + std::to_string(i + 2), c.deleted[i]));
    scenario.WriteCatalogue(records);
    PackDatabase();
    std::vector<FileRecord> packed = scenario.ReadCatalogue();
    EXPECT_EQ(NamesOf(packed), c.kept) << c.what;
    for (std::size_t i = 0; i < packed.size(); ++i)
      EXPECT_EQ(packed[i].recordNumber, std::int32_t(i)) << c.what;
    // The placeholder must stay zero byte for byte, even when no file is left behind it.
    EXPECT_EQ(scenario.ReadFile(kDatabaseName).substr(0, kRecordSize),
              std::string(kRecordSize, '\0'))
        << c.what;
    EXPECT_FALSE(scenario.FileThere(kPackFileName)) << c.what;
  }
}

TEST_F(PackTest, EveryFieldIsCopiedButTheFlagBytesAreCleared) {
  FileRecord record = Named("FULL.ZIP");
  record.editFlag = 3;
  record.spare = 9;
  for (int i = 0; i < kDescriptionLines; ++i) record.description[i] = "line " + std::to_string(i);
  // The deleted record comes first, so the full one really moves, from number 2 to number 1, and
  // is not merely left where it was.
  scenario.WriteCatalogue({Named("GONE.ZIP", 1), record});
  PackDatabase();
  std::vector<FileRecord> packed = scenario.ReadCatalogue();
  ASSERT_EQ(packed.size(), 2u);
  const FileRecord& kept = packed[1];
  EXPECT_EQ(kept.recordNumber, 1);
  EXPECT_EQ(kept.deleted, 0);
  EXPECT_EQ(kept.editFlag, 0);
  EXPECT_EQ(kept.spare, 0);
  EXPECT_EQ(kept.path, record.path);
  EXPECT_EQ(kept.size, record.size);
  EXPECT_EQ(kept.name, record.name);
  EXPECT_EQ(kept.date, record.date);
  EXPECT_EQ(kept.downloads, record.downloads);
  EXPECT_EQ(kept.description, record.description);
}

TEST_F(PackTest, AWorkFileLeftByAnInterruptedPackIsNotCarriedIntoTheCatalogue) {
  scenario.WriteCatalogue({Named("STALE.ZIP")});
  // Copies a valid catalogue to the work file's name, then writes a different one. A pack that
  // appended to the leftover would bring STALE.ZIP into the result.
  scenario.WriteFile(kPackFileName, scenario.ReadFile(kDatabaseName));
  scenario.WriteCatalogue({Named("A.ZIP"), Named("B.ZIP")});
  PackDatabase();
  EXPECT_EQ(NamesOf(scenario.ReadCatalogue()), (std::vector<std::string>{"", "A.ZIP", "B.ZIP"}));
}

TEST_F(PackTest, AFailedReplaceLeavesTheOldCatalogueWhole) {
  scenario.WriteCatalogue({Named("A.ZIP", 1), Named("B.ZIP")});
  std::string before = scenario.ReadFile(kDatabaseName);
  FaultyFiles files;
  files.FailAt(FileStep::Rename, 1, EACCES);
  // The platform keeps a pointer to a local object, so it has to be reset before the function
  // ends. ExitCodeOf returns even when the pack ends the program, which is why the line that
  // resets it is reached.
  ThePlatform().files = &files;
  int code = ExitCodeOf(PackDatabase);
  ThePlatform().files = &RealFiles();
  EXPECT_EQ(code, EACCES);
  EXPECT_EQ(scenario.ReadFile(kDatabaseName), before);
  // The next pack starts again from the catalogue, not from the work file left behind.
  PackDatabase();
  EXPECT_EQ(NamesOf(scenario.ReadCatalogue()), (std::vector<std::string>{"", "B.ZIP"}));
}

TEST_F(PackTest, ACatalogueBeyondThe16BitLimitLosesNoRecord) {
  // With the placeholder this makes 32771 records, above the 32767 that a signed 16-bit number can
  // hold. F2 alone is deleted, so 32770 records remain, numbered 0 to 32769, and nearly all of
  // them have to move.
  constexpr int kFiles = 32770;
  std::string content(kRecordSize, '\0');
  for (int i = 1; i <= kFiles; ++i) {
    FileRecord record = Named("F" + std::to_string(i), i == 2 ? 1 : 0);
    record.recordNumber = i;
    RecordBytes bytes = EncodeRecord(record);
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  scenario.WriteFile(kDatabaseName, content);
  PackDatabase();
  std::vector<FileRecord> packed = scenario.ReadCatalogue();
  ASSERT_EQ(packed.size(), std::size_t(kFiles));
  EXPECT_EQ(packed[1].name, "F1");
  EXPECT_EQ(packed[2].name, "F3");
  EXPECT_EQ(packed.back().name, "F" + std::to_string(kFiles));
  EXPECT_EQ(packed.back().recordNumber, kFiles - 1);
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

class PackSafetyTest : public PackTestBase {};

// Every file step of a pack failing at its first, second, ... call, until a pack goes through
// without the fault: afterwards TARVEX.DAT holds the old records or the packed ones, whole.
TEST_F(PackSafetyTest, AFaultAtAnyStepLeavesTheOldCatalogueOrThePackedOne) {
  const FileStep steps[] = {FileStep::Create,     FileStep::Write,  FileStep::Flush,
                            FileStep::Rename,     FileStep::Close,  FileStep::Open,
                            FileStep::Read,       FileStep::Seek,   FileStep::Delete,
                            FileStep::SyncFolder, FileStep::Length, FileStep::SetPermissions,
                            FileStep::Attributes, FileStep::LinkTarget};
  std::vector<FileRecord> records;
  // Indexes 3, 13, 23 and so on are deleted, 30 in all. That leaves 270 files and the placeholder,
  // the 271 records checked below.
  for (int i = 0; i < 300; ++i) records.push_back(Named("F" + std::to_string(i), i % 10 == 3));
  scenario.WriteCatalogue(records);
  const std::string old = scenario.ReadFile(kDatabaseName);
  // A pack without faults supplies the exact bytes that a successful one must produce.
  PackDatabase();
  const std::string packed = scenario.ReadFile(kDatabaseName);
  ASSERT_EQ(packed.size(), std::size_t(271 * kRecordSize));
  for (FileStep step : steps) {
    for (int error : {ENOSPC, EIO}) {
      // Has no upper limit of its own: nth grows until the pack makes fewer than nth calls of this
      // step. The fault then never happens, Failed() is false, and the round must be a normal
      // success.
      for (int nth = 1;; ++nth) {
        // An earlier round may have packed the catalogue, so the old one is put back. A work file
        // left by a failed round is not removed, so later rounds also start with a leftover.
        scenario.WriteFile(kDatabaseName, old);
        FaultyFiles files;
        files.FailAt(step, nth, error);
        ThePlatform().files = &files;
        const int code = ExitCodeOf(PackDatabase);
        // The real files return before the result is read, so that the fault cannot strike the
        // check itself.
        ThePlatform().files = &RealFiles();
        const std::string after = scenario.ReadFile(kDatabaseName);
        const std::string where = std::string(FileStepName(step)) + " #" + std::to_string(nth);
        EXPECT_TRUE(after == old || after == packed) << where;
        // ExitCodeOf gives -1 when the work ended without an error.
        if (!files.Failed()) {
          EXPECT_EQ(code, -1) << where;
          EXPECT_EQ(after, packed) << where;
          break;
        }
        // A step the pack tolerates (the leftover work file that is not there) goes on.
        if (code != -1) {
          EXPECT_EQ(code, error) << where;
        }
        // Old content together with success would hide a failure from the caller. The reverse is
        // allowed: an error may come after the rename, when the packed catalogue is already in
        // place.
        if (after == old) {
          EXPECT_NE(code, -1) << where << ": a failure reported as success";
        }
      }
    }
  }
  // The next pack after any of those starts afresh.
  PackDatabase();
  EXPECT_EQ(scenario.ReadFile(kDatabaseName), packed);
}

TEST_F(PackSafetyTest, ThePackedCatalogueKeepsThePermissionBits) {
  // With 0444 the catalogue is read-only and must still be packed, and come out read-only again.
  for (mode_t mode : {0600, 0640, 0664, 0444}) {
    scenario.WriteCatalogue({Named("A.ZIP", 1), Named("B.ZIP")});
    ASSERT_EQ(chmod(kDatabaseName, mode), 0);
    PackDatabase();
    struct stat info;
    ASSERT_EQ(stat(kDatabaseName, &info), 0);
    // The mask removes the file type, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(NamesOf(scenario.ReadCatalogue()), (std::vector<std::string>{"", "B.ZIP"}));
    // Makes the file writable again, so that the next round can write its catalogue over a
    // read-only one.
    chmod(kDatabaseName, 0644);
  }
}

// Renaming the work file onto the link's own name would replace the link with a plain file and
// leave the target unpacked. The pack therefore has to find the target and replace that.
TEST_F(PackSafetyTest, ACatalogueThatIsASymbolicLinkIsPackedInItsTarget) {
  ASSERT_EQ(mkdir("data", 0755), 0);
  scenario.WriteCatalogue({Named("A.ZIP", 1), Named("B.ZIP")});
  ASSERT_EQ(rename(kDatabaseName, "data/catalogue.dat"), 0);
  ASSERT_EQ(symlink("data/catalogue.dat", kDatabaseName), 0);
  PackDatabase();
  struct stat info;
  // lstat looks at the link itself, where stat would follow it and report the target.
  ASSERT_EQ(lstat(kDatabaseName, &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(NamesOf(scenario.ReadCatalogue()), (std::vector<std::string>{"", "B.ZIP"}));
  EXPECT_FALSE(scenario.FileThere(kPackFileName));
  // The work file may have been made beside the link or beside the target, so both folders are
  // checked for a leftover.
  EXPECT_FALSE(scenario.FileThere(std::string("data/") + kPackFileName));
}

}  // namespace
}  // namespace tarvex
