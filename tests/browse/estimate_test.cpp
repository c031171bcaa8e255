/*
 * Tables of inputs and expected results pin down the download time estimate and the decision based
 * on it. TransferTime turns a size text and a line speed into minutes and seconds, WholeMinutes
 * reads the minutes back out of such a text, and TimeAllows weighs a total against the time left.
 * The policy TimeAllows follows sits in the shared DoorConfig, so it has to be set before the
 * call.
 */
#include "browse/estimate.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/session.h"

namespace tarvex {
namespace {

struct TimeCase {
  std::string size;
  std::int32_t speed;
  std::string want;
};

// The seconds are size times ten over speed, cut to a whole number: 100000 * 10 / 2400 is 416.67,
// which gives 6:56. Seconds get no leading zero (350000 at 9600 is 6:4), and zero minutes are
// written 00. Speed 0 gives 00:00, while an empty size at a real speed gives 00:0.
TEST(TransferTime, GivesTheWorkedValues) {
  const TimeCase cases[] = {
      {"100000", 2400, "6:56"},   {"1000000", 2400, "69:26"}, {"350000", 9600, "6:4"},
      {"1440000", 14400, "16:40"}, {"5000", 14400, "00:3"},    {"1500", 300, "00:50"},
      {"6000", 1000, "1:0"},      {"0", 2400, "00:0"},        {"", 2400, "00:0"},
      {"100000", 0, "00:00"},     {"", 0, "00:00"},
  };
  for (const TimeCase& c : cases)
    EXPECT_EQ(TransferTime(c.size, c.speed), c.want) << c.size << " at " << c.speed;
}

TEST(TransferTime, EdgesOfTheMinuteAndOfTheSizeText) {
  const TimeCase cases[] = {
      {"600", 100, "1:0"},         // exactly 60 seconds
      {"599", 100, "00:59"},       // 59.9 seconds
      {"12KB", 120, "00:1"},       // 12 bytes: the letters end the number
      {"KB12", 120, "00:0"},       // nothing readable is 0 bytes
      {"100000", -300, "00:00"},   // a negative speed counts as local
      {"9999999", 300, "5555:33"},  // the widest size on the slowest modem
      {"9e9999", 2400, "00:0"},    // a damaged size that reads as infinity
  };
  for (const TimeCase& c : cases)
    EXPECT_EQ(TransferTime(c.size, c.speed), c.want) << c.size << " at " << c.speed;
}

TEST(WholeMinutes, IsTheNumberInFrontOfTheColon) {
  EXPECT_EQ(WholeMinutes("6:56"), 6);
  EXPECT_EQ(WholeMinutes("69:26"), 69);
  EXPECT_EQ(WholeMinutes("00:59"), 0);
  EXPECT_EQ(WholeMinutes("00:00"), 0);
  EXPECT_EQ(WholeMinutes("1:0"), 1);
}

// Reaching the limit already refuses: with 30 left, a total of 29 passes and 30 does not.
TEST(TimeAllows, RefusesOnlyWhenThePolicyIsExactlyNoAndTheTotalReachesTheTimeLeft) {
  struct Case {
    std::string policy;
    std::int16_t left;
    double total;
    bool want;
  };
  const Case cases[] = {
      {"NO", 30, 29, true},   {"NO", 30, 30, false}, {"NO", 30, 31, false},
      {"NO", 1, 0, true},     {"NO", 0, 0, false},   {"YES", 0, 500, true},
      {"no", 30, 30, true},   {"No", 5, 9, true},    {"NO ", 30, 30, true},
      {"", 30, 30, true},     {"YES", 30, 29, true},
  };
  for (const Case& c : cases) {
    DoorConfig.allowOverTime = c.policy;
    EXPECT_EQ(TimeAllows(c.left, c.total), c.want)
        << "'" << c.policy << "' " << c.left << " left, total " << c.total;
  }
  ResetSession();
}

}  // namespace
}  // namespace tarvex
