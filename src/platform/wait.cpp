#include "platform/wait.h"

#include <poll.h>

#include "platform/caller_line.h"
#include "platform/local_terminal.h"
#include "platform/signal_wait.h"
#include "platform/signals.h"

namespace tarvex {

namespace {

// A keyboard that has hung up (the sysop's terminal closed) would make every later wait return
// at once; it is left out from then on. Its owner's SIGHUP ends the door anyway.
int goneKeyboard = -1;

}  // namespace

void WaitForEvents(const WaitSet& watched, int milliseconds) {
  if (EndSignalReceived()) return;
  // The terminal may hold keys it has already read from its descriptor (ncurses reads ahead);
  // poll would not see those.
  if (watched.keyboard && watched.keyboard->KeyWaiting()) return;

  pollfd fds[4];
  nfds_t count = 0;
  int keyboardSlot = -1;
  int keyboard = watched.keyboard ? watched.keyboard->InputFd() : -1;
  if (keyboard >= 0 && keyboard != goneKeyboard) {
    keyboardSlot = int(count);
    fds[count++] = pollfd{keyboard, POLLIN, 0};
  }
  int lineSlot = -1;
  if (watched.line && watched.line->Fd() >= 0) {
    lineSlot = int(count);
    // POLLHUP and POLLERR are always reported; POLLRDHUP tells a socket's peer closing.
    short events = short(watched.lineInput ? (POLLIN | POLLRDHUP) : POLLRDHUP);
    if (watched.lineOutput) events = short(events | POLLOUT);
    fds[count++] = pollfd{watched.line->Fd(), events, 0};
  }
  if (watched.child >= 0) fds[count++] = pollfd{watched.child, POLLIN, 0};
  if (watched.relay >= 0) {
    short events = short((watched.relayInput ? POLLIN : 0) | (watched.relayOutput ? POLLOUT : 0));
    fds[count++] = pollfd{watched.relay, events, 0};
  }

  int ready = PollWithEndSignals(fds, count, milliseconds < 0 ? 0 : milliseconds);
  if (ready >= 0 && lineSlot >= 0) watched.line->Watched(fds[lineSlot].revents);
  if (ready <= 0) return;
  if (keyboardSlot >= 0 && (fds[keyboardSlot].revents & (POLLHUP | POLLERR | POLLNVAL)))
    goneKeyboard = keyboard;
}

}  // namespace tarvex
