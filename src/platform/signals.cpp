#include "platform/signals.h"

#include <signal.h>
#include <time.h>

#include <array>

#include "platform/signal_wait.h"

namespace tarvex {

namespace {

// The BBS hanging up (SIGHUP) or ending the door (SIGTERM), and SIGINT and SIGQUIT, which a
// sysop's Ctrl+C or a BBS's kill sends: all of them end the door the same way.
constexpr std::array<int, 4> kEndSignals = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

volatile sig_atomic_t endSignal = 0;
// While a child program has the sysop's terminal in its foreground, Ctrl+C and Ctrl+\ are the
// child's; should one reach the door as well, the door outlives it, as the shell's system() does.
volatile sig_atomic_t keyboardSignalsIgnored = 0;

struct SignalRecord {
  bool installed = false;
  sigset_t startMask;  // as the door was started
  sigset_t waitMask;   // the start mask with the end signals let through
  std::array<struct sigaction, kEndSignals.size()> startEnd;
  struct sigaction startPipe;
};

SignalRecord Signals;

void OnEndSignal(int number) {
  if (keyboardSignalsIgnored && (number == SIGINT || number == SIGQUIT)) return;
  endSignal = 1;
}

}  // namespace

void InstallSignalHandlers() {
  if (Signals.installed) return;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  // Installed before the terminal is opened: ncurses then leaves SIGINT alone instead of putting
  // in its own handler, which would exit(1) with the line raw.
  for (std::size_t i = 0; i < kEndSignals.size(); ++i)
    sigaction(kEndSignals[i], &action, &Signals.startEnd[i]);

  // A write to a caller who has gone is a lost carrier, seen at the next wait, not a crash.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &Signals.startPipe);

  // A BBS that ignores SIGCHLD passes that on; the kernel would then reap the door's children
  // itself and their exit codes would be lost.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGCHLD, &standard, nullptr);

  sigset_t endSignals;
  sigemptyset(&endSignals);
  for (int number : kEndSignals) sigaddset(&endSignals, number);
  sigprocmask(SIG_BLOCK, &endSignals, &Signals.startMask);
  // Even when the BBS started the door with them blocked, a wait must hear them.
  Signals.waitMask = Signals.startMask;
  for (int number : kEndSignals) sigdelset(&Signals.waitMask, number);
  Signals.installed = true;
}

bool EndSignalReceived() { return endSignal != 0; }

void RaiseEndSignal() { endSignal = 1; }

void ClearEndSignal() { endSignal = 0; }

namespace {

// ppoll lets an end signal in only while it sleeps: when a descriptor is ready at once it returns
// with the signal still pending, blocked again. A line that is always ready (a caller streaming
// bytes) would keep the signal out for good, so one that waits is let in here.
void TakePendingEndSignal() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  for (int number : kEndSignals) {
    if (!sigismember(&pending, number)) continue;
    sigset_t held;
    sigprocmask(SIG_SETMASK, &Signals.waitMask, &held);  // the handler runs here
    sigprocmask(SIG_SETMASK, &held, nullptr);
    return;
  }
}

}  // namespace

int PollWithEndSignals(pollfd* fds, nfds_t count, int timeoutMs) {
  timespec timeout{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
  // Without installed handlers (tests) the mask is left as it is.
  const int ready = ppoll(fds, count, timeoutMs < 0 ? nullptr : &timeout,
                          Signals.installed ? &Signals.waitMask : nullptr);
  if (ready > 0 && Signals.installed) TakePendingEndSignal();
  return ready;
}

void IgnoreKeyboardSignals(bool ignore) { keyboardSignalsIgnored = ignore ? 1 : 0; }

void RestoreSignalsForChild() {
  if (!Signals.installed) return;
  for (std::size_t i = 0; i < kEndSignals.size(); ++i)
    sigaction(kEndSignals[i], &Signals.startEnd[i], nullptr);
  sigaction(SIGPIPE, &Signals.startPipe, nullptr);
  sigprocmask(SIG_SETMASK, &Signals.startMask, nullptr);
}

}  // namespace tarvex
