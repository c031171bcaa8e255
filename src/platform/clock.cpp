#include "platform/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/signal_wait.h"
#include "platform/signals.h"
#include "platform/wait.h"

namespace tarvex {

std::int64_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

class PosixClock : public Clock {
 public:
  TimeOfDay Now() override {
    struct tm local = LocalNow();
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
  }

  CalendarDate Today() override {
    struct tm local = LocalNow();
    return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }

  std::int64_t ElapsedMs() override { return MonotonicMs(); }

  std::uint32_t Ticks() override { return std::uint32_t(MonotonicMs() * 182 / 10000); }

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
  static struct tm LocalNow() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return local;
  }
};

}  // namespace

Clock& RealClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace tarvex
