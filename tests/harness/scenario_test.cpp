/*
 * Tests the scenario harness itself: the life of its temporary directory, the layout of the
 * catalogue it writes and the filtering of sent text. Each test builds its own Scenario.
 */
#include "harness/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/database.h"

namespace tarvex {
namespace {

TEST(ScenarioTest, WorksInAFreshDirectoryAndRemovesItAfterwards) {
  const std::filesystem::path before = std::filesystem::current_path();
  // Copied out of the inner block, because the checks after it run when the scenario is already
  // destroyed.
  std::string directory;
  {
    Scenario scenario;
    directory = scenario.directory;
    EXPECT_EQ(std::filesystem::current_path(), directory);
    EXPECT_TRUE(std::filesystem::is_empty(directory));
    scenario.WriteConfig({"GAP", "."});
    EXPECT_EQ(scenario.ReadFile("TARVEX.CFG"), "GAP\r\n.\r\n");
    EXPECT_TRUE(scenario.FileThere("TARVEX.CFG"));
    EXPECT_FALSE(scenario.FileThere("TARVEX.DAT"));
  }
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(ScenarioTest, CatalogueGetsThePlaceholderAndRecordsNumberedFromOne) {
  Scenario scenario;
  FileRecord a, b;
  a.name = "A.ZIP";
  b.name = "B.ZIP";
  b.recordNumber = 77;  // the harness numbers the records itself
  scenario.WriteCatalogue({a, b});
  // Three blocks of 508 bytes: the placeholder and the two records.
  EXPECT_EQ(scenario.ReadFile(kDatabaseName).size(), 3u * 508);
  EXPECT_EQ(scenario.ReadFile(kDatabaseName).substr(0, 508), std::string(508, '\0'));
  std::vector<FileRecord> records = scenario.ReadCatalogue();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].name, "A.ZIP");
  // The placeholder is records[0], so an index here equals the record's number.
  EXPECT_EQ(records[1].recordNumber, 1);
  EXPECT_EQ(records[2].recordNumber, 2);
}

TEST(ScenarioTest, SentTextDropsTheAnsiSequencesOnly) {
  Scenario scenario;
  // The sequences end in m, J, H, n and s. The "!" right after the last one must stay, which shows
  // that the skipping stops at the first letter.
  scenario.fakes.lineState.sent = "\x1b[0;1;33;40mHello\x1b[2J\x1b[5;10H world\x1b[6n\x1b[s!\r\n";
  EXPECT_EQ(scenario.SentText(), "Hello world!\r\n");
}

}  // namespace
}  // namespace tarvex
