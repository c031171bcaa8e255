/*
 * Checks how a byte count is stored in a seven-character size field, read back, shown in lists and
 * used for transfer estimates. Sizes up to 9,999,999 are stored as digits; larger ones become a
 * whole number with one unit letter, rounded up. Reading the stored text back must therefore give
 * at least the true size, and an estimate made from it must not be shorter than the true one.
 */
#include "catalogue/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "browse/estimate.h"

namespace tarvex {
namespace {

constexpr std::int64_t kK = 1024;
constexpr std::int64_t kM = kK * kK;
constexpr std::int64_t kG = kM * kK;

TEST(SizeTextTest, SizesAroundEveryStepAreStoredInSevenCharactersAndReadBackNoSmaller) {
  struct Case {
    std::int64_t bytes;
    std::string stored;
  };
  // A unit is used up to 999999 of it, the most that fits beside its letter. One byte more than
  // 999999K is about 976.6M, stored as 977M. INT64_MAX is one byte short of 8192P and rounds up to
  // it.
  const Case cases[] = {
      {0, "0"},
      {9999999, "9999999"},
      {10000000, "9766K"},  // 9,765.625 K rounded up
      {20971520, "20480K"},
      {20971521, "20481K"},
      {999999 * kK, "999999K"},
      {999999 * kK + 1, "977M"},
      {999999 * kM, "999999M"},
      {999999 * kM + 1, "977G"},
      {999999 * kG + 1, "977T"},
      {INT64_MAX, "8192P"},
  };
  for (const Case& c : cases) {
    const std::string stored = SizeFieldText(c.bytes);
    EXPECT_EQ(stored, c.stored) << c.bytes;
    EXPECT_LE(stored.size(), 7u) << c.bytes;
    double back = 0;
    // Plain digits are not the unit form, so ReadUnitSize is asked only about sizes stored with a
    // letter.
    if (c.bytes > 9999999) {
      ASSERT_TRUE(ReadUnitSize(stored, back)) << stored;
      EXPECT_GE(back, double(c.bytes)) << stored;
    }
    EXPECT_GE(SizeBytes(stored), double(c.bytes)) << stored;
  }
}

TEST(SizeTextTest, OnlyDigitsWithOneUnitLetterAreTheUnitForm) {
  struct Case {
    std::string text;
    bool unitForm;
    double bytes;  // as the door reads the text
  };
  // Text that misses the unit form is read as the number in front: 12KB counts as 12 bytes, and K
  // alone as 0.
  const Case cases[] = {
      {"20480K", true, 20971520},   {"20480k", true, 20971520}, {"3M", true, 3.0 * kM},
      {"1G", true, double(kG)},     {"2097152", false, 2097152}, {"12x", false, 12},
      {"K", false, 0},              {"12KB", false, 12},         {" 12K", false, 12},
      {"1.5M", false, 1.5},         {"", false, 0},
  };
  for (const Case& c : cases) {
    double bytes = -1;
    EXPECT_EQ(ReadUnitSize(c.text, bytes), c.unitForm) << c.text;
    EXPECT_EQ(IsUnitSize(c.text), c.unitForm) << c.text;
    EXPECT_EQ(SizeBytes(c.text), c.bytes) << c.text;
  }
  // Digits past what a double holds (a text the fuzzer made) read as no end of bytes.
  double bytes = 0;
  EXPECT_TRUE(ReadUnitSize(std::string(400, '9') + "K", bytes));
  EXPECT_GT(bytes, 1e300);
}

// The fault the unit form mends: a 20 MB file's estimate was a tenth of the real one.
TEST(SizeTextTest, EstimatesOfTheStoredFormAreNeverShorterThanOfTheTrueSize) {
  for (std::int64_t bytes : {std::int64_t(10000000), std::int64_t(20971520), 999999 * kK + 1,
                             std::int64_t(5) * kG}) {
    for (std::int32_t speed : {2400, 14400, 115200}) {
      const std::string stored = SizeFieldText(bytes);
      const double storedMinutes = WholeMinutes(TransferTime(stored, speed));
      const double trueMinutes = WholeMinutes(TransferTime(std::to_string(bytes), speed));
      EXPECT_GE(storedMinutes, trueMinutes) << stored << " at " << speed;
    }
  }
  // 20480K is 20,971,520 bytes; at 240 bytes a second that takes 87,381 seconds, or 1456 minutes
  // and 21 seconds.
  EXPECT_EQ(TransferTime(SizeFieldText(20971520), 2400), "1456:21");
}

TEST(SizeTextTest, ListsShowTheUnitFormAsStoredAndDigitsWithThousands) {
  EXPECT_EQ(SizeShown("20480K"), "20480K");
  EXPECT_EQ(SizeShown("2097152"), "2,097,152");
  EXPECT_EQ(SizeShown("12x"), "12x");
  // The all-files list's own way to the same text, for every length a size field holds.
  for (const char* text : {"", "7", "12", "123", "1234", "12345", "123456", "1234567", "20480K",
                           "999999m", "1K", "12x", "abcd", "12 4567", "\x1b[1234"}) {
    // PutSizeShown fills the caller's buffer, and its result marks where the text ends.
    char shown[kSizeShownMax];
    EXPECT_EQ(std::string(shown, PutSizeShown(text, shown)), SizeShown(text)) << text;
  }
}

}  // namespace
}  // namespace tarvex
