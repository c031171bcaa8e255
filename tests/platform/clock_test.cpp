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

TEST(PlatformClock, WaitAndPauseReturnAtOnceAfterAnEndSignal) {
  InstallPlatform(Platform{});
  RaiseEndSignal();
  // Without the end signal each would take 20 s; "at once" leaves ample room for a loaded machine.
  const std::int64_t startMs = RealClock().ElapsedMs();
  RealClock().WaitForInput(WaitSet{}, 20000);
  RealClock().Pause(20000);
  const std::int64_t tookMs = RealClock().ElapsedMs() - startMs;
  EXPECT_TRUE(EndSignalReceived());
  ClearEndSignal();
  EXPECT_LT(tookMs, 10000);
}

}  // namespace
}  // namespace tarvex
