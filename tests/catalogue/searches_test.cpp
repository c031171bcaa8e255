/*
 * Runs the path and name searches against a small catalogue with known record numbers, written by
 * the fixture before each test. Record 1 is a placeholder with an empty path, so the listed files
 * start at record 2. The searches differ in their rules: the live count ignores case and skips
 * deleted records, the exact path search does neither, and the name search ignores case but still
 * finds deleted records.
 */
#include "catalogue/searches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/database.h"
#include "harness/scenario.h"

namespace tarvex {
namespace {

FileRecord File(const std::string& name, const std::string& path, std::uint8_t deleted = 0) {
  FileRecord record;
  record.name = name;
  record.path = path;
  record.deleted = deleted;
  record.size = "100";
  return record;
}

class SearchesTest : public ::testing::Test {
 protected:
  Scenario scenario;
  void SetUp() override {
    // The files become records 2 to 6 in this order. ZIPPER.EXE shares the path of GAME.ZIP to
    // give a duplicate, and OLD.ZIP is the deleted one.
    scenario.WriteCatalogue({
        File("GAME.ZIP", "/srv/files/GAME.ZIP"),
        File("OLD.ZIP", "/srv/files/old.zip", 1),
        File("TOOLS.ARJ", "/srv/files/TOOLS.ARJ"),
        File("ZIPPER.EXE", "/srv/files/GAME.ZIP"),
        File("GAMEZIP2.ZIP", "/srv/files/GAMEZIP2.ZIP"),
    });
  }
};

TEST_F(SearchesTest, DuplicatePathsAreLiveRecordsOfTheSamePathInAnyCase) {
  struct Case {
    std::string typed;
    std::int32_t matches;
  };
  // A trailing blank makes a different path, and empty text matches the placeholder's empty path,
  // hence the 1.
  const Case cases[] = {
      {"/srv/files/GAME.ZIP", 2},  {"/SRV/FILES/game.zip", 2}, {"/srv/files/old.zip", 0},
      {"/srv/files/TOOLS.ARJ ", 0}, {"", 1},                    {"/srv/files/NEW.ZIP", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountLivePathMatches(c.typed), c.matches) << "'" << c.typed << "'";
}

TEST_F(SearchesTest, NameSearchFindsTheFirstNameContainingTheTextFromRecordTwoOn) {
  struct Case {
    std::string text;
    std::int32_t found;
    std::string name;
  };
  const Case cases[] = {
      {"zip", 2, "GAME.ZIP"},  {"old", 3, "OLD.ZIP"},  {"ZIPP", 5, "ZIPPER.EXE"},
      {"arj", 4, "TOOLS.ARJ"}, {"", 0, ""},            {"NOTHERE", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindNameContaining(c.text), c.found) << c.text;
    // Zero means nothing was found; after a hit the search has also left the found record in
    // CurrentRecord.
    if (c.found != 0) {
      EXPECT_EQ(CurrentRecord.name, c.name) << c.text;
    }
  }
}

TEST_F(SearchesTest, APlaceholderOnlyCatalogueHasNothingToFind) {
  scenario.WriteCatalogue({});
  EXPECT_EQ(FindNameContaining(""), 0);
  EXPECT_EQ(FindNameContaining("A"), 0);
  EXPECT_EQ(CountLivePathMatches(""), 1);
}

TEST_F(SearchesTest, RecordsWithPathMatchExactlyAndIncludeDeletedOnes) {
  EXPECT_EQ(RecordsWithPath("/srv/files/GAME.ZIP"), (std::vector<std::int32_t>{2, 5}));
  EXPECT_EQ(RecordsWithPath("/srv/files/old.zip"), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(RecordsWithPath("/srv/files/game.zip"), (std::vector<std::int32_t>{}));
  EXPECT_EQ(RecordsWithPath(""), (std::vector<std::int32_t>{1}));
}

}  // namespace
}  // namespace tarvex
