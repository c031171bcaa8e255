#include "doorkit/caller_keys.h"

#include <cstdint>

#include "doorkit/serial.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kNul = 0;
constexpr int kZpad = '*';
constexpr int kZdle = 0x18;  // Zmodem's escape is CAN, the byte its cancel repeats
constexpr int kLfWithParity = 0x8A;  // a Zmodem hex header ends in CR and LF with bit 7 set
// 60 s of the 18.2 Hz tick.
constexpr int kLeftoverWatchTicks = 1092;
// A hex header, the kind a receiver sends, is "B", then 14 hex digits and CR LF; any other byte
// there ends the frame and counts for itself.
constexpr int kLongestHeader = 15;

enum class Frame {
  None,      // between frames: bytes are keys
  Header,    // after ZPAD ZDLE: up to the CR
  HeaderCr,  // after the header's CR: its LF
};

struct CallerKeysRecord {
  bool afterCr = false;  // the last key taken was a CR
  bool watching = false;
  std::uint32_t watchStart = 0;
  Frame frame = Frame::None;
  int headerBytes = 0;
};

CallerKeysRecord CallerKeys;

bool Watching() {
  if (!CallerKeys.watching) return false;
  if (TickChanges(CallerKeys.watchStart, TheClock().Ticks()) < kLeftoverWatchTicks) return true;
  CallerKeys.watching = false;
  return false;
}

// ZPAD ZDLE or ZPAD ZPAD ZDLE at the head of the ring: a header whose first byte was just
// taken. A "*" the caller typed stands alone (or ahead of other keys) and stays a key.
bool HeaderBegins() {
  int next = ComPeekByte(0);
  if (next == kZpad) next = ComPeekByte(1);
  return next == kZdle;
}

bool IsHeaderByte(int b) {
  return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

// True for a byte of a frame: dropped, never a key.
bool InFrame(int b) {
  switch (CallerKeys.frame) {
    case Frame::Header:
      if (b == kCr) {
        CallerKeys.frame = Frame::HeaderCr;
        return true;
      }
      if (IsHeaderByte(b) && ++CallerKeys.headerBytes <= kLongestHeader) return true;
      CallerKeys.frame = Frame::None;
      break;
    case Frame::HeaderCr:
      CallerKeys.frame = Frame::None;
      if (b == kLf || b == kLfWithParity) return true;
      break;
    case Frame::None:
      break;
  }
  if (!Watching()) return false;
  if (b == kZdle) return true;
  if (b != kZpad || !HeaderBegins()) return false;
  CallerKeys.frame = Frame::Header;
  CallerKeys.headerBytes = 0;
  // The rest of the padding and the ZDLE.
  while (ComPeekByte(0) == kZpad) ComReceiveByte();
  ComReceiveByte();
  return true;
}

// The LF or NUL of a CR LF or CR NUL: the CR was the Enter. A lone LF is still a key.
bool EndsEnter(int b) {
  const bool follows = CallerKeys.afterCr && (b == kLf || b == kNul);
  CallerKeys.afterCr = b == kCr;
  return follows;
}

}  // namespace

int TakeCallerKey() {
  for (int b = ComReceiveByte(); b >= 0; b = ComReceiveByte()) {
    if (InFrame(b)) continue;
    if (EndsEnter(b)) continue;
    return b;
  }
  return -1;
}

void WatchForTransferLeftovers() {
  CallerKeys.watching = true;
  CallerKeys.watchStart = TheClock().Ticks();
  CallerKeys.frame = Frame::None;
  CallerKeys.afterCr = false;
}

void ResetCallerKeys() { CallerKeys = CallerKeysRecord{}; }

}  // namespace tarvex
