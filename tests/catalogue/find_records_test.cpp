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

// The in-place search against the plain one, on records of random letters where matches at
// every place and in every field occur.
TEST(FindRecordsTest, TheSearchAgreesWithAPlainComparisonOnRandomRecords) {
  std::mt19937 random(27);
  const std::string letters = "abAB \x84\x8E";
  auto text = [&](std::size_t most) {
    std::string made(random() % (most + 1), ' ');
    for (char& c : made) c = letters[random() % letters.size()];
    return made;
  };
  for (int n = 0; n < 3000; ++n) {
    FileRecord record = Described(text(12), {});
    const int lines = int(random() % 11);
    for (int line = 0; line < lines; ++line) record.description[std::size_t(line)] = text(42);
    const std::string wanted = text(5);
    const std::string upper = UpperText437(wanted);
    bool plain = UpperText437(record.name).find(upper) != std::string::npos;
    for (int line = 0; line < DescriptionLength(record); ++line)
      plain = plain || UpperText437(record.description[std::size_t(line)]).find(upper) !=
                           std::string::npos;
    EXPECT_EQ(RecordHoldsText(EncodeRecord(record), MakeSearchText(wanted)), plain)
        << "'" << wanted << "' in record " << n;
  }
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
