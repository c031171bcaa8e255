#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/signals.h"

namespace tarvex {
namespace {

TEST(PlatformClock, TicksCountEighteenPointTwoPerSecondOfElapsedTime) {
  const std::int64_t startMs = RealClock().ElapsedMs();
  const std::uint32_t startTicks = RealClock().Ticks();
  RealClock().Pause(550);
  const std::int64_t elapsedMs = RealClock().ElapsedMs() - startMs;
  const std::uint32_t ticks = RealClock().Ticks() - startTicks;
  EXPECT_GE(elapsedMs, 550);
  EXPECT_NEAR(double(ticks), elapsedMs * 0.0182, 1.5);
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
