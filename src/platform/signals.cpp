#include "platform/signals.h"

#include <signal.h>
#include <time.h>

#include "platform/signal_wait.h"

namespace tarvex {

namespace {

volatile sig_atomic_t endSignal = 0;

struct SignalRecord {
  bool installed = false;
  sigset_t startMask;  // as the door was started
  sigset_t waitMask;   // the start mask with SIGHUP and SIGTERM let through
  struct sigaction startHangUp;
  struct sigaction startTerminate;
  struct sigaction startPipe;
};

SignalRecord Signals;

void OnEndSignal(int) { endSignal = 1; }

}  // namespace

void InstallSignalHandlers() {
  if (Signals.installed) return;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGHUP, &action, &Signals.startHangUp);
  sigaction(SIGTERM, &action, &Signals.startTerminate);

  // A write to a caller who has gone is a lost carrier, seen at the next wait, not a crash.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &Signals.startPipe);

  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGHUP);
  sigaddset(&endSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &endSignals, &Signals.startMask);
  // Even when the BBS started the door with them blocked, a wait must hear them.
  Signals.waitMask = Signals.startMask;
  sigdelset(&Signals.waitMask, SIGHUP);
  sigdelset(&Signals.waitMask, SIGTERM);
  Signals.installed = true;
}

bool EndSignalReceived() { return endSignal != 0; }

void RaiseEndSignal() { endSignal = 1; }

void ClearEndSignal() { endSignal = 0; }

int PollWithEndSignals(pollfd* fds, nfds_t count, int timeoutMs) {
  timespec timeout{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
  // Without installed handlers (tests) the mask is left as it is.
  return ppoll(fds, count, timeoutMs < 0 ? nullptr : &timeout,
               Signals.installed ? &Signals.waitMask : nullptr);
}

void RestoreSignalsForChild() {
  if (!Signals.installed) return;
  sigaction(SIGHUP, &Signals.startHangUp, nullptr);
  sigaction(SIGTERM, &Signals.startTerminate, nullptr);
  sigaction(SIGPIPE, &Signals.startPipe, nullptr);
  sigprocmask(SIG_SETMASK, &Signals.startMask, nullptr);
}

}  // namespace tarvex
