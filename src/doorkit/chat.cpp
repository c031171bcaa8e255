#include "doorkit/chat.h"

#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "doorkit/keywait.h"
#include "doorkit/screen_restore.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "doorkit/statusline.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kBlank = ' ';

// One idle pass of a chat loop sleeps at most this long before it looks at the carrier and the
// clock again.
constexpr int kIdleWaitMs = 1000;
constexpr std::int32_t kStatusRefreshSeconds = 60;

constexpr int kSeparatorRow = 11;
constexpr int kLastTextColumn = 79;
constexpr int kHalfRows = 10;
constexpr int kKeptRows = 4;  // a full half scrolls to its last four rows

enum class Side { None, Sysop, Caller };

struct ChatHalf {
  int firstRow;
  int lastRow;
  int colour;
  int column;
  int row;
};

struct SplitChat {
  ChatHalf sysop{1, 10, 15, 1, 1};
  ChatHalf caller{12, 21, 11, 1, 12};
  Side last = Side::None;
};

std::string OneCharacter(std::uint8_t c) { return std::string(1, char(c)); }

void WriteUnlessEmpty(const std::string& text) {
  if (!text.empty()) DoorWrite(text);
}

// Columns 1 to the given one of a screen row, as the local screen shows them.
std::string RowText(int row, int lastColumn) {
  std::vector<Cell> cells;
  SaveScreenRect(1, row, lastColumn, row, cells);
  std::string text;
  for (const Cell& cell : cells) text += char(cell.character);
  return text;
}

// A Linux caller's terminal ends a line with CR LF or CR NUL: only the CR counts.
bool CallerLineEndFiller(std::uint8_t c) { return c == kLineFeed || c == 0; }

void WaitForEitherSide(bool online) {
  TheTerminal().Show(LocalScreen);
  WaitForKeyOrCaller(kIdleWaitMs, online);
}

// ---- Split chat ----

void DrawSplitScreen() {
  DoorWrite("\x0c");
  DoorGotoXY(1, kSeparatorRow);
  DoorSetColor(14, 0);
  DoorWrite(std::string(kScreenColumns, '\xcd'));
  DoorGotoXY(33, kSeparatorRow);
  DoorWrite("[");
  DoorSetColor(10, 0);
  DoorWrite(" Chat Mode ");
  DoorSetColor(14, 0);
  DoorWrite("]");
  DoorGotoXY(1, 1);
  DoorSetColor(15, 0);
}

// Clears a full half and shows its last four rows at the top of it.
void ScrollHalf(const ChatHalf& half) {
  std::vector<Cell> kept;
  SaveScreenRect(1, half.lastRow - kKeptRows + 1, kScreenColumns, half.lastRow, kept);
  DoorGotoXY(1, half.firstRow);
  for (int i = 0; i < kHalfRows; ++i) DoorWriteLine("\x1b[K");
  DoorGotoXY(1, half.firstRow);
  DoorSetColor(half.colour, 0);
  std::string row;
  for (const Cell& cell : kept) {
    row += char(cell.character);
    if (row.size() == std::size_t(kScreenColumns)) {
      DoorWrite(row);
      row.clear();
    }
  }
}

void NewLine(ChatHalf& half) {
  ++half.row;
  half.column = 1;
  if (half.row > half.lastRow) {
    ScrollHalf(half);
    half.row = half.firstRow + kKeptRows;
  }
  DoorGotoXY(half.column, half.row);
}

// A character typed into column 80: the word it belongs to moves whole to the next line, or,
// when the row holds no blank, the word is broken where it stands.
void WrapWord(ChatHalf& half, std::uint8_t c) {
  std::string carried;
  if (c != kBlank) {
    const std::string text = RowText(half.row, kLastTextColumn);
    const std::size_t blank = text.rfind(' ');
    if (blank == std::string::npos) {
      DoorWriteLine("");
      carried = OneCharacter(c);
    } else {
      const int blankColumn = int(blank) + 1;
      for (int i = 0; i < kScreenColumns - blankColumn; ++i) DoorWrite("\b \b");
      carried = text.substr(blank + 1) + char(c);
    }
  }
  NewLine(half);
  DoorGotoXY(1, half.row);
  WriteUnlessEmpty(carried);
  half.column = int(carried.size()) + 1;
}

// True when the sysop ended the chat.
bool SplitTyped(SplitChat& chat, Side side, std::uint8_t c) {
  if (c == kFormFeed) return false;
  if (side == Side::Sysop && c == 0) return false;
  if (side == Side::Caller && CallerLineEndFiller(c)) return false;
  ChatHalf& half = side == Side::Sysop ? chat.sysop : chat.caller;
  if (side != chat.last) {
    chat.last = side;
    DoorSetColor(half.colour, 0);
    DoorGotoXY(half.column, half.row);
  }
  if (side == Side::Sysop && c == kEscape) return true;
  if (c == kEnter || (c == kBlank && half.column == kLastTextColumn)) {
    NewLine(half);
  } else if (c == kBackspace) {
    if (half.column != 1) {
      DoorWrite("\b \b");
      --half.column;
    }
  } else if (half.column != kScreenColumns) {
    DoorWrite(OneCharacter(c));
    ++half.column;
  } else {
    WrapWord(half, c);
  }
  return false;
}

// A Linux line reports a hang-up (and the BBS its end signal) only as such, never as modem text
// in the data, so the split chat hands it to the key wait at once, which ends the session with
// its carrier message.
void NoticeLineLoss(bool online) {
  if (EndSignalReceived() || (online && !ComCarrier())) DoorReadKey();
}

void RunSplitChat(bool online) {
  SplitChat chat;
  DrawSplitScreen();
  while (true) {
    NoticeLineLoss(online);
    if (TheTerminal().KeyWaiting()) {
      // The sysop's key is taken here rather than through DoorReadKey: after a function key the
      // key wait would go on waiting, and the next character, even the caller's Escape, would
      // count as the sysop's. The status rows are refreshed as the key wait would refresh them.
      DrawStatusLine(false);
      if (SplitTyped(chat, Side::Sysop, HandleLocalKey())) return;
    } else if (online && ComByteReady()) {
      SplitTyped(chat, Side::Caller, DoorReadKey());
    } else {
      WaitForEitherSide(online);
    }
  }
}

// ---- Line chat ----

// The running text wraps at a word: a character typed into column 80 takes the word before it
// to the next line.
void WriteWrapped(std::uint8_t c) {
  if (ScreenWhereX() != kScreenColumns) {
    DoorWrite(OneCharacter(c));
    return;
  }
  const std::string text = RowText(LocalScreen.cursorRow, kLastTextColumn);
  for (int column = kLastTextColumn; column >= 2; --column) {
    if (text[column - 1] != ' ') continue;
    const std::string moved = text.substr(column);
    for (int i = 0; i < kLastTextColumn - column; ++i) DoorWrite("\b \b");
    DoorWriteLine(" ");
    WriteUnlessEmpty(moved);
    break;
  }
  DoorWrite(OneCharacter(c));
}

void LineTyped(std::uint8_t c, bool fromCaller) {
  if (c == 0 || (fromCaller && c == kLineFeed)) return;
  if (c == kEnter) {
    DoorWriteLine("");
    DoorWriteLine("");
  } else if (c == kBlank || c == kBackspace) {
    DoorWrite(OneCharacter(c));
  } else {
    WriteWrapped(c);
  }
}

void RunLineChat(bool online, std::int64_t noted) {
  DoorWriteLine("");
  DoorWriteLine("Chat mode entered..........");
  DoorWriteLine("");
  while (true) {
    if (EndSignalReceived() || (online && !ComCarrier())) {
      NoteSessionEnd(EndSignalReceived() ? EndReason::EndSignal : EndReason::LostCarrier);
      EndProgram(0);
    }
    const std::int64_t now = ElapsedSeconds();
    if (now - noted > kStatusRefreshSeconds) {
      DrawStatusLine(false);
      noted = now;
    }
    bool idle = true;
    if (TheTerminal().KeyWaiting()) {
      idle = false;
      const std::uint8_t c = HandleLocalKey();
      if (c == kEscape) {
        DoorKit.chatActive = false;
        DoorWriteLine("");
        DoorWriteLine("Chat mode ended..........");
        DoorPause(1000);
        return;
      }
      LineTyped(c, false);
    }
    if (online && ComByteReady()) {
      idle = false;
      LineTyped(std::uint8_t(ComReceiveByte()), true);
    }
    if (idle) WaitForEitherSide(online);
  }
}

}  // namespace

void DoorChat() {
  DoorKit.chatActive = true;
  const std::int64_t noted = ElapsedSeconds();
  const SavedScreen saved = SaveDoorScreen();
  const bool online = DoorSession.lineSpeed != 0;
  if (DoorSession.graphics) {
    RunSplitChat(online);
  } else if (DetectAnsi()) {
    // The terminal answered like an ANSI terminal: the split screen needs cursor moves and
    // colours, so they are on for the chat and off again before the screen is given back.
    DoorSession.graphics = true;
    RunSplitChat(online);
    DoorSetColor(saved.foreground, saved.background);
    DoorSession.graphics = false;
  } else {
    RunLineChat(online, noted);
  }
  DoorKit.chatActive = false;
  RestoreDoorScreen(saved);
}

}  // namespace tarvex
