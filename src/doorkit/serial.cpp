#include "doorkit/serial.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "doorkit/startup.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// A send gives up after 2160 changes of the 18.2 Hz tick (about 119 s) without CTS or room in
// the kernel's buffer. It is handed to the line in slices so that an end signal is noticed.
constexpr int kSendBudgetTicks = 2160;
constexpr int kSendSliceMs = 1000;
constexpr int kTickMs = 55;
// How long one pass of the wait for XON sleeps before it looks at the carrier again.
constexpr int kPausedWaitMs = 1000;

struct SerialRecord {
  std::unique_ptr<Line> line;
  std::array<std::uint8_t, kRingSize> ring{};
  int head = 0;  // next byte to take
  int tail = 0;  // next free place; head == tail: empty
  bool paused = false;
};

SerialRecord Serial;

int RingFree() { return (Serial.head - Serial.tail - 1 + kRingSize) % kRingSize; }

void StoreByte(std::uint8_t b) {
  Serial.ring[Serial.tail] = b;
  Serial.tail = (Serial.tail + 1) % kRingSize;
}

// What the receive interrupt did per byte: XON and XOFF steer the pause and are not stored;
// every other byte resumes sending and goes into the ring.
void TakeByte(std::uint8_t b) {
  if (b == kXoff) {
    Serial.paused = true;
    return;
  }
  Serial.paused = false;
  if (b != kXon) StoreByte(b);
}

// Moves waiting bytes from the line into the ring, no more than fits: a flood stays queued in
// the kernel until the door reads on, so nothing is lost to an overrun. (A pause always leaves
// room for the byte that ends it: XOFF takes no place in the ring.)
void PollLine() {
  if (!Serial.line) return;
  std::array<std::uint8_t, 256> buffer;
  while (int room = RingFree()) {
    std::size_t want = std::min<std::size_t>(room, buffer.size());
    std::size_t got = Serial.line->Receive(buffer.data(), want);
    if (got == 0) return;
    for (std::size_t i = 0; i < got; ++i) TakeByte(buffer[i]);
  }
}

// While the caller's XOFF holds, wait for XON or any other byte; without a time limit, but not
// past a lost carrier. False when the session is ending (an end signal): the byte is dropped.
bool WaitWhilePaused() {
  PollLine();
  while (Serial.paused) {
    if (!Serial.line->Carrier()) return true;
    if (EndSignalReceived()) return false;
    ComWaitForCaller(kPausedWaitMs);
    PollLine();
  }
  return true;
}

}  // namespace

void ComOpen(int port) {
  if (Serial.line || port < 1 || port > 4) return;
  std::string error;
  std::unique_ptr<Line> line = ThePlatform().lines->Open(port, error);
  if (!line) {
    // A serial device is opened by name on Linux and can fail (missing, busy, no permission);
    // the door cannot serve a caller without it.
    FatalStartupError("\xfe ERROR: Unable to open serial port COM" + std::to_string(port) + ": " +
                      error + "!");
  }
  Serial.head = 0;
  Serial.tail = 0;
  Serial.paused = false;
  Serial.line = std::move(line);
}

void ComClose() {
  if (!Serial.line) return;
  std::unique_ptr<Line> line = std::move(Serial.line);
  line->Close();
}

void ComConfigure(std::int32_t speed, int dataBits, int parity, int stopBits) {
  if (!Serial.line) return;
  ComSetSpeed(speed);
  ComSetLineFormat(dataBits, parity, stopBits);
}

void ComSetSpeed(std::int32_t speed) {
  // The line picks the rate it can do; a speed of 0 (or less) leaves the rate as it is.
  if (!Serial.line || speed <= 0) return;
  Serial.line->SetSpeed(speed);
}

void ComSetLineFormat(int dataBits, int parity, int stopBits) {
  if (!Serial.line) return;
  if (dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 || stopBits < 1 || stopBits > 2)
    return;
  Serial.line->SetFormat(dataBits, parity, stopBits);
}

bool ComByteReady() {
  ComPoll();
  return Serial.head != Serial.tail;
}

int ComReceiveByte() {
  ComPoll();
  if (Serial.head == Serial.tail) return -1;
  std::uint8_t b = Serial.ring[Serial.head];
  Serial.head = (Serial.head + 1) % kRingSize;
  return b;
}

void ComSendByte(std::uint8_t b) {
  if (!Serial.line) return;
  if (!WaitWhilePaused()) return;
  // What the line takes at once goes out. No byte waits for room when the session is ending
  // (the BBS wants its line back within seconds; the goodbye still goes if it fits) or when the
  // caller has gone: a line held by CTS would otherwise cost a slice per byte after a hang-up.
  if (Serial.line->Send(&b, 1, 0) == 1) return;
  if (EndSignalReceived() || !Serial.line->Carrier()) return;
  int budget = kSendBudgetTicks;
  std::uint32_t tick = TheClock().Ticks();
  while (true) {
    int sliceMs = std::min(kSendSliceMs, (budget * 10000 + 181) / 182);
    if (Serial.line->Send(&b, 1, sliceMs) == 1) return;
    // A line without a caller takes nothing; the byte would be lost anyway.
    if (!Serial.line->Carrier() || EndSignalReceived()) return;
    std::uint32_t now = TheClock().Ticks();
    if (now == tick) {
      // The line gave up at once: wait a tick rather than spin through the budget.
      TheClock().Pause(kTickMs);
      now = TheClock().Ticks();
    }
    budget -= TickChanges(tick, now);
    tick = now;
    if (budget <= 0) return;
  }
}

bool ComCarrier() {
  // Without a port (the drop file gave a speed, but the port was not usable) there is nothing
  // that could hang up: the session goes on until a limit or the caller ends it.
  if (!Serial.line) return true;
  return Serial.line->Carrier();
}

void ComPoll() { PollLine(); }

int TickChanges(std::uint32_t from, std::uint32_t to) { return to >= from ? int(to - from) : 1; }

bool ComIsOpen() { return Serial.line != nullptr; }

Line* ComLine() { return Serial.line.get(); }

void ComWaitForCaller(int milliseconds) {
  if (TheTerminal().KeyWaiting()) TheClock().Pause(std::min(milliseconds, kTickMs));
  else TheClock().WaitForInput(WaitSet{&TheTerminal(), Serial.line.get()}, milliseconds);
}

void ComPurgeInput(int quietMs, int maxMs) {
  if (!Serial.line) return;
  const int quietTicks = std::max(1, quietMs / kTickMs);
  const int maxTicks = std::max(1, maxMs / kTickMs);
  const std::uint32_t start = TheClock().Ticks();
  std::uint32_t lastByte = start;
  while (true) {
    bool discarded = false;
    while (ComReceiveByte() >= 0) discarded = true;
    const std::uint32_t now = TheClock().Ticks();
    if (discarded) lastByte = now;
    if (TickChanges(lastByte, now) >= quietTicks || TickChanges(start, now) >= maxTicks) break;
    if (!ComCarrier() || EndSignalReceived()) break;
    ComWaitForCaller(quietMs);
  }
  Serial.paused = false;
}

void ResetSerial() {
  Serial.line.reset();
  Serial.head = 0;
  Serial.tail = 0;
  Serial.paused = false;
}

}  // namespace tarvex
