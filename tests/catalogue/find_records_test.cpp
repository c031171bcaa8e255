#include "catalogue/find_records.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarvex {
namespace {

FileRecord Described(const std::string& name, std::vector<std::string> lines) {
  FileRecord record;
  record.name = name;
  record.path = "/files/" + name;
  record.date = "03/05/96";
  for (std::size_t i = 0; i < lines.size(); ++i) record.description[i] = lines[i];
  return record;
}

TEST(FindRecordsTest, ATextIsFoundInTheNameOrALineInUseInAnyLetterCase) {
  const std::string line2 = "Shareware by Acme, with sound \x84rger";  // a umlaut
  const RecordBytes bytes = EncodeRecord(Described(
      "DOOM2.ZIP", {"The classic shooter", line2, "", "hidden after the empty line"}));
  struct Case {
    std::string text;
    bool found;
  };
  const Case cases[] = {
      {"doom", true},          {"OOM2.Z", true},        {"DOOM2.ZIP", true},
      {"acme", true},          {"SOUND", true},         {"\x8ERGER", true},  // A umlaut
      {"\x84rger", true},      {"shooter", true},       {"THE C", true},
      {"r", true},             {"zip", true},           {"hidden", false},
      {"shooterShare", false},  // across two lines
      {"doom3", false},        {"03/05/96", false},     {"/files", false},
      {std::string(43, 'a'), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordHoldsText(bytes, MakeSearchText(c.text)), c.found) << c.text;
}

TEST(FindRecordsTest, DeletedRecordsAndBytesBehindALengthAreNeverFound) {
  FileRecord deleted = Described("GAME.ZIP", {"a game"});
  deleted.deleted = 1;
  EXPECT_FALSE(RecordHoldsText(EncodeRecord(deleted), MakeSearchText("game")));
  EXPECT_FALSE(RecordHoldsText(EncodeRecord(deleted), MakeSearchText("")));
  // An old writer leaves what a longer text had behind a shorter one.
  RecordBytes stale = EncodeRecord(Described("A.ZIP", {"short"}));
  const std::string behind = "short and stale";
  std::copy(behind.begin(), behind.end(), stale.begin() + kDescriptionFieldAt + 1);
  EXPECT_TRUE(RecordHoldsText(stale, MakeSearchText("short")));
  EXPECT_FALSE(RecordHoldsText(stale, MakeSearchText("stale")));
  // A length byte above its field's width reads as the width.
  RecordBytes damaged = EncodeRecord(Described("B.ZIP", {std::string(41, 'x') + "Q"}));
  damaged[kDescriptionFieldAt] = 200;
  EXPECT_TRUE(RecordHoldsText(damaged, MakeSearchText("xq")));
  EXPECT_FALSE(RecordHoldsText(damaged, MakeSearchText("xq\x01")));
}

bool PlainlyHolds(const FileRecord& record, const std::string& text) {
  if (record.deleted != 0) return false;
  const std::string upper = UpperText437(text);
  bool holds = UpperText437(record.name).find(upper) != std::string::npos;
  for (int line = 0; line < DescriptionLength(record); ++line)
    holds = holds || UpperText437(record.description[std::size_t(line)]).find(upper) !=
                         std::string::npos;
  return holds;
}

// Every search runs on both the 32-byte and the 16-byte path.
class FindRecordsPathTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { SetWideSearch(GetParam()); }
  void TearDown() override { SetWideSearch(true); }
};

INSTANTIATE_TEST_SUITE_P(BothWidths, FindRecordsPathTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Wide" : "Narrow";
                         });

// The in-place search against the plain one, on blocks of records of random letters where
// matches at every place, in every field and across records occur.
TEST_P(FindRecordsPathTest, TheSearchAgreesWithAPlainComparisonOnRandomBlocks) {
  std::mt19937 random(27);
  const std::string letters = "abAB \x84\x8E";
  auto text = [&](std::size_t most) {
    std::string made(random() % (most + 1), ' ');
    for (char& c : made) c = letters[random() % letters.size()];
    return made;
  };
  for (int n = 0; n < 600; ++n) {
    std::vector<FileRecord> records(1 + random() % 5);
    std::vector<RecordBytes> block;
    for (FileRecord& record : records) {
      record = Described(text(12), {});
      record.deleted = random() % 8 == 0 ? 1 : 0;
      const int lines = int(random() % 11);
      for (int line = 0; line < lines; ++line) record.description[std::size_t(line)] = text(42);
      block.push_back(EncodeRecord(record));
    }
    const std::string wanted = text(5);
    std::size_t first = records.size();
    for (std::size_t i = records.size(); i-- > 0;)
      if (PlainlyHolds(records[i], wanted)) first = i;
    EXPECT_EQ(FirstHoldingText(block.data(), block.size(), MakeSearchText(wanted)), first)
        << "'" << wanted << "' in block " << n;
    EXPECT_EQ(RecordHoldsText(block[0], MakeSearchText(wanted)), first == 0);
  }
}

// The block is searched as one stream of bytes: nothing between the fields or past a record's
// end counts, a text in a last line's last places is found, and words in many lines holding
// pairs of the text's letters at their distances do not hide a record further on.
TEST_P(FindRecordsPathTest, ABlockIsSearchedAsOneStream) {
  const std::string full = std::string(36, ' ') + "ending";  // a line of all 42 places
  FileRecord last = Described("A.ZIP", {"x", "x", "x", "x", "x", "x", "x", "x", "x", full});
  std::vector<RecordBytes> block(3, EncodeRecord(Described("B.ZIP", {"other"})));
  block.push_back(EncodeRecord(last));
  EXPECT_EQ(FirstHoldingText(block.data(), block.size(), MakeSearchText("ENDING")), 3u);
  EXPECT_EQ(FirstHoldingText(block.data(), 3, MakeSearchText("ENDING")), 3u);
  // The last line's end runs on into the next record's first bytes, which are a live flag and
  // a record number: no text across the two is found.
  std::vector<RecordBytes> two{EncodeRecord(last), EncodeRecord(Described("C.ZIP", {"y"}))};
  EXPECT_EQ(FirstHoldingText(two.data(), 2, MakeSearchText(std::string("ending\0", 7))), 2u);
  // Only in a path, a date or a size: not found.
  FileRecord elsewhere = Described("D.ZIP", {"plain"});
  elsewhere.path = "/files/QUIXOTIC/D.ZIP";
  elsewhere.size = "1234567";
  std::vector<RecordBytes> fields{EncodeRecord(elsewhere)};
  for (const char* text : {"quixotic", "03/05", "34567"})
    EXPECT_EQ(FirstHoldingText(fields.data(), 1, MakeSearchText(text)), 1u) << text;

  std::vector<RecordBytes> many;
  for (int i = 0; i < 128; ++i)
    many.push_back(EncodeRecord(Described("W" + std::to_string(i) + ".ZIP",
                                          {"Windows and all  Wow", "for Windows, all  Wow"})));
  many[100] = EncodeRecord(Described("LAST.ZIP", {"the lastword"}));
  many[5].front() = 1;  // deleted: its bytes never count
  EXPECT_EQ(FirstHoldingText(many.data(), many.size(), MakeSearchText("LASTWORD")), 100u);
  EXPECT_EQ(FirstHoldingText(many.data(), many.size(), MakeSearchText("")), 0u);
  EXPECT_EQ(FirstHoldingText(many.data() + 5, 3, MakeSearchText("")), 1u);
  EXPECT_EQ(FirstHoldingText(many.data(), many.size(), MakeSearchText("w5")), 50u);
}

TEST(FindRecordsTest, DatesReadAsTheCatalogueWritesThem) {
  struct Case {
    std::string text;
    std::int32_t key;
  };
  const Case cases[] = {
      {"03/05/96", 19960305}, {"12/31/79", 20791231}, {"01/01/80", 19800101},
      {"01/01/00", 20000101}, {"1/2/03", 20030102},   {"10-21-99", 19991021},
      {"10/21/1999", 19991021}, {"", 0},              {"13/01/96", 0},
      {"00/10/96", 0},        {"02/32/96", 0},        {"02/03/9", 0},
      {"02/03/996", 0},       {"02//96", 0},          {"02/03/96 ", 0},
      {"ab/cd/ef", 0},        {"02/03", 0},           {"020/3/96", 0},
      {"5-2-0000", 0},        {"1/1/2100", 0},        {"1/1/1899", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DateKey(c.text), c.key) << c.text;
  FileRecord record = Described("A.ZIP", {"x"});
  record.date = "12/20/26";
  EXPECT_TRUE(RecordDatedFrom(EncodeRecord(record), 20261220));
  EXPECT_FALSE(RecordDatedFrom(EncodeRecord(record), 20261221));
  record.date = "garbage";
  EXPECT_FALSE(RecordDatedFrom(EncodeRecord(record), 19000101));
}

}  // namespace
}  // namespace tarvex
