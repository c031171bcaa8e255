/*
 * Brings the program-wide records of the door kit to a known state around a test, and reads back
 * what the code under test showed or sent. SetUpKitGround must come before the other calls, since
 * it installs the fakes they work on.
 */
#include "harness/kit_ground.h"

#include "doorkit/caller_keys.h"
#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "platform/signals.h"
#include "screen/text_screen.h"

namespace tarvex {

void SetUpKitGround(FakePlatform& fakes) {
  ResetSession();
  ResetSerial();
  ResetCallerKeys();
  ResetConsole();
  ResetScreen();
  ClearEndSignal();
  ResetDoorLog();
  fakes.Install();
  ScreenSetWindow(1, 1, kScreenColumns, 23);
  DoorSession.userName = "Ann Caller";
  MarkSessionStart();
}

void TearDownKitGround() {
  ResetSerial();
  ClearEndSignal();
}

void CallerOnLine(std::int32_t speed) {
  DoorSession.lineSpeed = speed;
  DoorSession.comPort = 1;
  ComOpen(1);
}

// The reference is to the fake line's own buffer: later output or ForgetSent changes what it
// shows.
const std::string& CallerReceived(FakePlatform& fakes) {
  ComFlush();
  return fakes.lineState.sent;
}

void ForgetSent(FakePlatform& fakes) {
  ComFlush();
  fakes.lineState.sent.clear();
}

// Each row is searched by itself, so a text that runs over two rows is not found.
bool ScreenShows(const std::string& text) {
  for (int row = 1; row <= kScreenRows; ++row)
    if (ScreenRowText(row).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace tarvex
