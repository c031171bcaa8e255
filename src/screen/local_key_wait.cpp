#include "screen/local_key_wait.h"

#include <poll.h>

#include <cerrno>

#include "platform/signal_wait.h"
#include "platform/signals.h"

namespace tarvex {

LocalKeyWait WaitForLocalKey(Terminal& terminal, const TextScreen& screen, LocalKey& key) {
  while (true) {
    if (EndSignalReceived()) return LocalKeyWait::EndSignal;
    // The terminal may hold keys it has already read (ncurses reads ahead); poll would not see
    // those.
    if (terminal.KeyWaiting()) {
      key = terminal.ReadKey();
      return LocalKeyWait::Key;
    }
    terminal.Show(screen);
    const int fd = terminal.InputFd();
    if (fd < 0) return LocalKeyWait::HungUp;
    pollfd input{fd, POLLIN, 0};
    if (PollWithEndSignals(&input, 1, -1) < 0) {
      if (errno == EINTR) continue;  // a signal: an end signal, or a window resize
      return LocalKeyWait::HungUp;
    }
    // A hung-up terminal stays readable for good; what it still held is taken first.
    if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) && !terminal.KeyWaiting())
      return LocalKeyWait::HungUp;
  }
}

}  // namespace tarvex
