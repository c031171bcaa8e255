#include "platform/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/signal_wait.h"
#include "platform/signals.h"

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

  void WaitForInput(int milliseconds) override {
    if (EndSignalReceived()) return;
    Platform& platform = ThePlatform();
    // The terminal may hold keys it has already read from its descriptor (ncurses reads ahead);
    // poll would not see those.
    if (platform.terminal && platform.terminal->KeyWaiting()) return;

    pollfd fds[2];
    nfds_t count = 0;
    int keyboard = platform.terminal ? platform.terminal->InputFd() : -1;
    int keyboardSlot = -1;
    if (keyboard >= 0 && keyboard != goneKeyboard_) {
      keyboardSlot = int(count);
      fds[count++] = pollfd{keyboard, POLLIN, 0};
    }
    if (platform.line && platform.line->Fd() >= 0) {
      fds[count++] = pollfd{platform.line->Fd(), POLLIN | POLLRDHUP, 0};
    }

    // One poll: it returns for input, for a hang-up of the line (POLLHUP, POLLERR, POLLRDHUP are
    // always reported), for a signal, or at the time limit. Every signal ends the wait; callers
    // wait again as they need.
    int ready = PollWithEndSignals(fds, count, milliseconds < 0 ? 0 : milliseconds);
    if (ready <= 0) return;
    // A keyboard that has hung up (the sysop's terminal closed) would make every later wait
    // return at once; it is left out from now on. Its owner's SIGHUP ends the door anyway.
    if (keyboardSlot >= 0 && (fds[keyboardSlot].revents & (POLLHUP | POLLERR | POLLNVAL)))
      goneKeyboard_ = keyboard;
  }

 private:
  int goneKeyboard_ = -1;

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
