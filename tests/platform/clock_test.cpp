#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/signals.h"

namespace tarvex {
namespace {

TEST(PlatformClock, TicksCountAtEighteenPointTwoPerSecondSinceMidnight) {
  TimeOfDay now = RealClock().Now();
  std::uint32_t ticks = RealClock().Ticks();
  double seconds = ticks / 18.2;
  int expected = SecondsOfDay(now);
  // Read a moment apart, and perhaps across a second (or midnight, where both start again).
  if (expected > 2 && expected < 86398) {
    EXPECT_NEAR(seconds, expected, 2.0);
  }
  EXPECT_LT(ticks, 1573041u);
}

TEST(PlatformClock, WaitReturnsAtOnceAfterAnEndSignal) {
  InstallPlatform(Platform{});
  RaiseEndSignal();
  RealClock().WaitForInput(WaitSet{}, -1);  // without the flag this would wait for ever
  RealClock().Pause(60 * 60 * 1000);
  ClearEndSignal();
}

}  // namespace
}  // namespace tarvex
