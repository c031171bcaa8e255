/*
 * Checks the conversions between numbers and text, and the facts read from files on disk. The
 * number tests are tables of input and expected result, in which malformed or oversized text gives
 * a fixed value instead of an error. The file tests install the fake platform and work in a folder
 * made before each test and removed after it. A missing file makes the date and size functions
 * throw ProgramExit, whose code is compared with the system's error number.
 */
#include "console/convert.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness/fakes.h"
#include "platform/program_exit.h"

namespace tarvex {
namespace {

TEST(NumberText, IntToTextIsPlainDecimal) {
  struct Case {
    std::int64_t value;
    const char* want;
  };
  for (const Case& c : {Case{-5, "-5"}, {0, "0"}, {42, "42"}, {1234567, "1234567"},
                        {-2147483648LL, "-2147483648"}}) {
    EXPECT_EQ(IntToText(c.value), c.want);
  }
}

TEST(NumberText, RealToTextGivesTheDigitsOfTheIntegerPart) {
  struct Case {
    double value;
    int base;
    const char* want;
  };
  // The fraction is cut, not rounded, so 999.9 gives 999, and a negative value gives 0. Other
  // bases follow the same rule: 100 in base 8 is 64 + 32 + 4, written 144.
  const Case cases[] = {
      {0, 10, "0"},          {-3, 10, "0"},       {0.05, 10, "0"},       {0.5, 10, "0"},
      {0.9999, 10, "0"},     {1, 10, "1"},        {1000, 10, "1000"},    {999.9, 10, "999"},
      {12345678, 10, "12345678"}, {1e15, 10, "1000000000000000"},         {1e20, 10, "100000000000000000000"},
      {255, 16, "FF"},       {5, 2, "101"},       {4095.5, 16, "FFF"},   {100, 8, "144"},
  };
  for (const Case& c : cases) EXPECT_EQ(RealToText(c.value, c.base), c.want) << c.value;
}

// Every power of ten comes out with its own number of digits (a logarithm rounding down would
// give a digit "A" in front).
TEST(NumberText, RealToTextOfPowersOfTenIsExact) {
  double value = 1;
  std::string want = "1";
  // 10^22 is the last power of ten a double holds exactly, so up to there the repeated
  // multiplication by ten adds no error of its own.
  for (int k = 0; k <= 22; ++k, value *= 10, want += '0') EXPECT_EQ(RealToText(value, 10), want);
}

TEST(NumberText, TextToIntReadsTheNumberInFrontLikePascalsVal) {
  struct Case {
    std::string text;
    std::int32_t want;
  };
  // Leading blanks and one sign are taken, then digits up to the first other character. A blank
  // after the sign leaves no number, so "- 7" gives 0. Values beyond 32 bits stop at the nearest
  // limit. The lowest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit
  // int.
  const Case cases[] = {
      {"  42", 42},          {"42abc", 42},        {"abc", 0},           {"", 0},
      {"-7", -7},            {"+5", 5},            {"  -7x", -7},        {"- 7", 0},
      {"-", 0},              {"   ", 0},           {"12 34", 12},        {"42 ", 42},
      {"3.9", 3},            {"0012", 12},         {"x12", 0},
      {"2147483647", 2147483647},                  {"-2147483648", -2147483647 - 1},
      {"2147483648", 2147483647},                  {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.want) << '"' << c.text << '"';
}

TEST(NumberText, TextToRealReadsTheNumberInFront) {
  struct Case {
    std::string text;
    double want;
  };
  // Reading stops at the first character that cannot continue the number, so 2,048 gives 2 and
  // 6:56 gives 6. An exponent letter without digits spoils the whole number: 1.5e gives 0, while
  // 12abc still gives 12. A value too large for a double also gives 0.
  const Case cases[] = {
      {"1.5", 1.5},     {"2,048", 2},     {"  -3.25", -3.25}, {"+2", 2},      {"1e3", 1000},
      {"2.5E-1", 0.25}, {".5", 0.5},      {"7.", 7},          {"6:56", 6},    {"69:26", 69},
      {"00:45", 0},     {"abc", 0},       {"", 0},            {".", 0},       {"1234567", 1234567},
      {"1.5e", 0},      {"1.5ex", 0},     {"12abc", 12},      {"1e999", 0},   {"-", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TextToReal(c.text), c.want) << '"' << c.text << '"';
}

TEST(NumberText, InsertThousandsPutsACommaEveryThreeDigitsFromTheRight) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},           {"1", "1"},           {"12", "12"},           {"123", "123"},
      {"1234", "1,234"},  {"123456", "123,456"}, {"1234567", "1,234,567"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    InsertThousands(text);
    EXPECT_EQ(text, c.want);
  }
  std::string longest(255, '9');  // 255 digits: commas push the tail out, the text stays 255
  InsertThousands(longest);
  EXPECT_EQ(longest.size(), 255u);
  EXPECT_EQ(longest.substr(0, 8), "999,999,");
}

class FileFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.Install();
    folder = std::filesystem::temp_directory_path() /
             ("tarvex_convert_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left under the same name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string MakeFile(const std::string& name, const std::string& contents) {
    const std::string path = (folder / name).string();
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  // Sets the file's last-write time to noon of a local date.
  static void SetDate(const std::string& path, int year, int month, int day) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // Noon keeps an hour's shift for daylight saving from moving the file to another date; the -1
    // below leaves it to mktime to work out whether that time applies.
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
  }

  static int ExitCodeOf(std::string (*fact)(const std::string&), const std::string& path) {
    try {
      fact(path);
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    // No exit took place; -1 cannot be mistaken for an error number, since those are positive.
    return -1;
  }

  FakePlatform fakes;
  std::filesystem::path folder;
};

TEST_F(FileFactsTest, FileExistsOnlyForAFileOfThatExactName) {
  const std::string file = MakeFile("GSZ.EXE", "x");
  MakeFile(".hidden", "");
  std::filesystem::create_directory(folder / "SUB");
  struct Case {
    std::string path;
    bool want;
  };
  // Both patterns would match GSZ.EXE, so a lookup that expanded them would return true and fail
  // here.
  const Case cases[] = {
      {file, true},
      {(folder / ".hidden").string(), true},
      {(folder / "gsz.exe").string(), false},
      {(folder / "NOPE.EXE").string(), false},
      {(folder / "SUB").string(), false},  // a directory is no file to open
      {(folder / "*.EXE").string(), false},  // a pattern is not expanded
      {(folder / "GSZ.EX?").string(), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), c.want) << c.path;
}

TEST_F(FileFactsTest, FileDateTextIsMonthDayAndTwoDigitYear) {
  struct Case {
    int year, month, day;
    const char* want;
  };
  for (const Case& c : {Case{1996, 3, 5, "03/05/96"}, {2001, 12, 31, "12/31/01"},
                        {2005, 10, 9, "10/09/05"}, {2000, 1, 1, "01/01/00"}}) {
    const std::string path = MakeFile("DATED.ZIP", "data");
    SetDate(path, c.year, c.month, c.day);
    EXPECT_EQ(FileDateText(path), c.want);
  }
}

TEST_F(FileFactsTest, FileSizeTextIsThePlainByteCount) {
  EXPECT_EQ(FileSizeText(MakeFile("EMPTY.ZIP", "")), "0");
  EXPECT_EQ(FileSizeText(MakeFile("SMALL.ZIP", "12345")), "5");
  EXPECT_EQ(FileSizeText(MakeFile("BIG.ZIP", std::string(1234567, 'x'))), "1234567");
}

TEST_F(FileFactsTest, FileFactsOfAMissingFileEndTheProgramWithItsErrorNumber) {
  const std::string missing = (folder / "GONE.ZIP").string();
  EXPECT_EQ(ExitCodeOf(FileDateText, missing), ENOENT);
  EXPECT_EQ(ExitCodeOf(FileSizeText, missing), ENOENT);
}

}  // namespace
}  // namespace tarvex
