#include "platform/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/signal_wait.h"
#include "platform/signals.h"
#include "platform/wait.h"

namespace tarvex {

namespace {

std::int64_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class PosixClock : public Clock {
 public:
  TimeOfDay Now() override {
    struct tm local = LocalNow(nullptr);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
  }

  std::uint32_t Ticks() override {
    long milliseconds = 0;
    struct tm local = LocalNow(&milliseconds);
    std::int64_t msOfDay =
        (std::int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
        milliseconds;
    // The BIOS count: 1573040 ticks a day, 18.2 a second, starting at 0 at midnight.
    return std::uint32_t(msOfDay * 182 / 10000);
  }

  void Pause(int milliseconds) override {
    // A sleep in poll without descriptors: nothing is read, so typed keys stay queued; an end
    // signal cuts it short so the session ends without waiting out the pause.
    std::int64_t until = MonotonicMs() + milliseconds;
    while (!EndSignalReceived()) {
      std::int64_t left = until - MonotonicMs();
      if (left <= 0) return;
      PollWithEndSignals(nullptr, 0, int(left));
    }
  }

  void WaitForInput(const WaitSet& watched, int milliseconds) override {
    WaitForEvents(watched, milliseconds);
  }

 private:
  static struct tm LocalNow(long* milliseconds) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    if (milliseconds) *milliseconds = now.tv_nsec / 1000000;
    return local;
  }
};

}  // namespace

Clock& RealClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace tarvex
