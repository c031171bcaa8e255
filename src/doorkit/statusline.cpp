#include "doorkit/statusline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "doorkit/chat.h"
#include "doorkit/door_log.h"
#include "doorkit/keywait.h"
#include "doorkit/session.h"
#include "doorkit/shell.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace tarvex {

namespace {

constexpr int kStatusTop = 24;
constexpr int kStatusBottom = 25;
constexpr int kWorkBottom = 23;
constexpr std::uint8_t kStatusAttribute = 0x70;  // black on light grey
constexpr int kInformationPage = 1;
constexpr int kKeysPage = 2;
constexpr int kMinutesStep = 5;

struct StatusLineRecord {
  bool cursorRemembered = false;
  bool rememberedHidden = false;  // the local cursor's shape before it was first hidden
};

StatusLineRecord StatusLine;

// Writes straight into the cells of a status row, cut at column 80. Going through the cursor
// would let a wide number or a long name run past the bottom-right cell and scroll the status
// window, wiping row 24.
void WriteAt(int column, int statusRow, const std::string& text) {
  const int row = kStatusTop + statusRow - 1;
  for (unsigned char c : text) {
    if (column > kScreenColumns) return;
    ScreenSetCell(column, row, Cell{c, kStatusAttribute});
    ++column;
  }
}

// Centred on a column as the rows lay it out; a text too long for that starts at column 1.
void WriteCentred(int centre, int statusRow, const std::string& text) {
  WriteAt(std::max(1, centre - int(text.size()) / 2), statusRow, text);
}

// A number right-aligned in three columns; a wider one takes the room it needs.
std::string ThreeColumns(int value) {
  std::string text = std::to_string(value);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text;
}

std::string SpeedText() {
  if (DoorSession.lineSpeed == 0) return "(LOCAL)";
  return "(" + std::to_string(DoorSession.lineSpeed) + ")";
}

void DrawInformationPage() {
  WriteAt(2, 1, DoorSession.userName + " ");
  WriteCentred(40, 1, DoorSession.doorTitle);
  WriteAt(66, 1, "Time On  : " + ThreeColumns(MinutesUsed()));
  WriteAt(2, 2, "Security Level: " + std::to_string(DoorSession.securityLevel));
  WriteAt(33, 2, "[HOME] For Help");
  WriteCentred(55, 2, SpeedText());
  WriteAt(66, 2, "Time Left :" + ThreeColumns(MinutesLeft()));
}

void DrawKeysPage() {
  WriteAt(2, 1, "[F6] Take 5 Minutes");
  WriteAt(30, 1, "[ALT]+[D] Drop To DOS");
  WriteAt(65, 1, "[F9] Quit Door");
  WriteAt(2, 2, "[F7] Give 5 Minutes");
  WriteAt(30, 2, "[F10] Chat Mode");
}

// The minutes stop at the ends of their 16-bit field: F7 at 32,767 must not wrap to a negative
// time that ends the session.
void ChangeMinutes(int minutes) {
  DoorSession.minutesLeft = std::int16_t(std::clamp(DoorSession.minutesLeft + minutes,
                                                    int(INT16_MIN), int(INT16_MAX)));
  DrawStatusLine(false);
}

void TakeMinutes() { ChangeMinutes(-kMinutesStep); }

void GiveMinutes() { ChangeMinutes(kMinutesStep); }

// The sysop throws the caller out: no message, the normal end.
void QuitDoor() {
  NoteSessionEnd(EndReason::SysopEnded);
  EndProgram(0);
}

void StartChat() {
  if (!DoorKit.chatActive) DoorChat();
}

void TogglePage() {
  DoorKit.statusPage = DoorKit.statusPage == kInformationPage ? kKeysPage : kInformationPage;
  DrawStatusLine(true);
}

struct SysopKey {
  std::uint8_t scanCode;
  void (*action)();
};

constexpr std::array<SysopKey, 6> kSysopKeys{{
    {kScanAltD, DoorShell},
    {kScanF6, TakeMinutes},
    {kScanF7, GiveMinutes},
    {kScanF9, QuitDoor},
    {kScanF10, StartChat},
    {kScanHome, TogglePage},
}};

}  // namespace

void DrawStatusLine(bool full) {
  HideCursor();
  const int column = ScreenWhereX();
  const int row = ScreenWhereY();
  const std::uint8_t attribute = LocalScreen.attribute;

  ScreenSetWindow(1, kStatusTop, kScreenColumns, kStatusBottom);
  LocalScreen.attribute = kStatusAttribute;
  // Without a display nobody reads the rows: no sysop key (Home, chat) can come to show them.
  if (TheTerminal().HasDisplay()) {
    if (full) ScreenClearWindow();
    if (DoorKit.statusPage == kKeysPage) DrawKeysPage();
    else DrawInformationPage();
  }

  ScreenSetWindow(1, 1, kScreenColumns, kWorkBottom);
  ScreenGotoXY(column, row);
  LocalScreen.attribute = attribute;
  RestoreCursor();
}

void RedrawStatusLine() { DrawStatusLine(true); }

std::uint8_t HandleLocalKey() {
  Terminal& terminal = TheTerminal();
  if (!terminal.KeyWaiting()) return 0;
  const LocalKey key = terminal.ReadKey();
  if (key.character != 0) return key.character;
  for (const SysopKey& sysopKey : kSysopKeys) {
    if (sysopKey.scanCode == key.scanCode) {
      sysopKey.action();
      break;
    }
  }
  return 0;
}

void HideCursor() {
  if (!StatusLine.cursorRemembered) {
    StatusLine.rememberedHidden = LocalScreen.cursorHidden;
    StatusLine.cursorRemembered = true;
  }
  LocalScreen.cursorHidden = true;
}

void RestoreCursor() {
  if (!StatusLine.cursorRemembered) {
    StatusLine.rememberedHidden = LocalScreen.cursorHidden;
    StatusLine.cursorRemembered = true;
  }
  LocalScreen.cursorHidden = StatusLine.rememberedHidden;
}

void ResetStatusLine() { StatusLine = StatusLineRecord{}; }

}  // namespace tarvex
