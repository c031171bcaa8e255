#include "doorkit/keywait.h"

#include <algorithm>

#include "doorkit/caller_keys.h"
#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "doorkit/statusline.h"
#include "doorkit/text.h"
#include "line/line.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace tarvex {

namespace {

// An idle minute is counted once more than 60 seconds have passed; three of them end the wait.
constexpr std::int32_t kIdleMinuteSeconds = 61;
constexpr int kIdleMinutesAllowed = 3;
// A Linux line reports a hang-up only as a hang-up (no modem text arrives as bytes), so a wait
// with a line open looks at the carrier at least this often.
constexpr int kCarrierWatchMs = 1000;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;

enum SessionEnd { kInactivity, kTimeUp, kCarrierLost };

struct SessionEndText {
  const char* message;
  int pauseMs;
};

constexpr SessionEndText kSessionEndTexts[] = {
    {"Keyboard input time has expired!", 1000},
    {"Sorry, your time has expired!", 1000},
    {"Loss of Carrier Detected!  Returning to BBS!", 0},
};

std::int64_t SecondsUsed(std::int64_t now) { return now - DoorSession.startElapsedMs / 1000; }

// The door log's words for the same ends, in the same order.
constexpr EndReason kLoggedEnds[] = {EndReason::Inactivity, EndReason::TimeUsed,
                                     EndReason::LostCarrier};

[[noreturn]] void EndSession(SessionEnd reason) {
  NoteSessionEnd(kLoggedEnds[reason]);
  const SessionEndText& text = kSessionEndTexts[reason];
  DoorGotoXY(1, 23);
  DoorSetColor(14, 0);
  DoorWriteLine("");
  DoorWriteLine(text.message);
  if (text.pauseMs > 0) {
    TheTerminal().Show(LocalScreen);  // the sysop reads the message during the pause
    DoorPause(text.pauseMs);
  }
  EndProgram(0);
}

// The BBS hanging up (SIGHUP) or ending the door (SIGTERM) ends the session as a lost carrier
// does; a local session simply ends.
void CheckLine(bool online) {
  if (online && !ComCarrier()) EndSession(kCarrierLost);
  if (!EndSignalReceived()) return;
  NoteSessionEnd(EndReason::EndSignal);
  if (online) EndSession(kCarrierLost);
  EndProgram(0);
}

bool InputArrived(bool online) {
  return TheTerminal().KeyWaiting() || (online && ComByteReady());
}

// How long the wait may sleep: until the next idle-minute mark or the moment the time left
// falls below one minute, and no longer than the carrier watch while a line is open.
int SleepMs(std::int64_t t0, bool online) {
  std::int64_t now = ElapsedSeconds();
  std::int64_t seconds = kIdleMinuteSeconds - (now - t0);
  seconds = std::min<std::int64_t>(seconds, DoorSession.minutesLeft * 60 - SecondsUsed(now));
  int ms = int(std::max<std::int64_t>(seconds, 1) * 1000);
  if (online && ComIsOpen()) ms = std::min(ms, kCarrierWatchMs);
  return ms;
}

// The wait until a key or a caller byte is there, watching the limits meanwhile; returns only
// when input is waiting.
void SupervisedWait(bool online) {
  ComFlush();
  std::int64_t t0 = ElapsedSeconds();
  DrawStatusLine(false);
  int idleMinutes = 0;
  CheckLine(online);
  while (!InputArrived(online)) {
    std::int64_t now = ElapsedSeconds();
    if (now - t0 >= kIdleMinuteSeconds) {
      DrawStatusLine(false);
      t0 = now;
      if (++idleMinutes == kIdleMinutesAllowed) EndSession(kInactivity);
    }
    if (MinutesLeft() < 1) EndSession(kTimeUp);
    TheTerminal().Show(LocalScreen);
    WaitForKeyOrCaller(SleepMs(t0, online), online);
    CheckLine(online);
  }
}

}  // namespace

void WaitForKeyOrCaller(int milliseconds, bool online) {
  ComFlush();
  TheClock().WaitForInput(WaitSet{&TheTerminal(), online ? ComLine() : nullptr}, milliseconds);
}

void SupervisedPause(int milliseconds) {
  const bool online = DoorSession.lineSpeed != 0;
  ComFlush();
  // Only the line's hang-up wakes this wait, and one that came before ends it at once; a key or
  // a caller's byte would cut every pause short without being taken.
  WaitSet watched;
  watched.line = online ? ComLine() : nullptr;
  watched.lineInput = false;
  TheClock().WaitForInput(watched, milliseconds);
  CheckLine(online);
}

void CheckSessionLine() { CheckLine(DoorSession.lineSpeed != 0); }

int MinutesUsed() { return int(SecondsUsed(ElapsedSeconds()) / 60); }

int MinutesLeft() { return DoorSession.minutesLeft - MinutesUsed(); }

std::uint8_t DoorReadKey() {
  const bool online = DoorSession.lineSpeed != 0;
  while (true) {
    SupervisedWait(online);
    if (TheTerminal().KeyWaiting()) {
      std::uint8_t c = HandleLocalKey();
      if (c != 0) return c;
      continue;  // a sysop key: the wait starts over with a fresh inactivity count
    }
    const int key = TakeCallerKey();
    if (key >= 0) return std::uint8_t(key);
    // Only bytes that are not keys (the LF of a CR LF, a transfer's late frame): wait on.
  }
}

std::string DoorReadLine() {
  std::string text;
  while (true) {
    std::uint8_t c = DoorReadKey();
    if (c == kBackspace) {
      if (text.empty()) continue;
      text.pop_back();
      DoorWrite("\b");
    } else if (c == kEnter) {
      DoorWriteLine("");
      return text;
    } else if (text.size() < kMaxText) {
      // A character that no longer fits is neither stored nor echoed, so the caller's screen
      // keeps showing the line as it is.
      text += char(c);
      DoorWrite(std::string(1, char(c)));
    }
  }
}

int WaitRemoteByte(int seconds) {
  ComFlush();
  int budget = 18 * seconds;
  std::uint32_t tick = TheClock().Ticks();
  while (true) {
    if (!ComCarrier() || EndSignalReceived()) {
      NoteSessionEnd(EndSignalReceived() ? EndReason::EndSignal : EndReason::LostCarrier);
      EndProgram(0);
    }
    if (ComByteReady()) return ComReceiveByte();
    std::uint32_t now = TheClock().Ticks();
    if (now != tick) {
      budget -= TickChanges(tick, now);
      tick = now;
      if (budget <= 0) return -1;
    }
    ComWaitForCaller(std::min(kCarrierWatchMs, std::max(1, (budget * 10000 + 181) / 182)));
  }
}

bool DetectAnsi() {
  if (DoorSession.lineSpeed == 0) return true;
  while (ComCarrier() && ComByteReady()) ComReceiveByte();
  DoorWrite("\x1b[6n\b \b\b \b\b \b\b \b");
  if (WaitRemoteByte(DoorSession.lineSpeed < 2400 ? 6 : 3) != kEscape) return false;
  while (ComCarrier() && WaitRemoteByte(1) != -1) {
  }
  return true;
}

// The DOS multitaskers' idle calls have no Linux counterpart: the waits block in poll instead.
int DetectMultitasker() { return 0; }

void ReleaseTimeSlice() {}

}  // namespace tarvex
