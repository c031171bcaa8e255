#include "doorkit/serial.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "doorkit/startup.h"
#include "line/line.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "screen/terminal.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// A send gives up after 2160 changes of the 18.2 Hz tick (about 119 s) without CTS or room in
// the kernel's buffer. It is handed to the line in slices so that an end signal is noticed.
constexpr int kSendBudgetTicks = 2160;
constexpr int kSendSliceMs = 1000;
constexpr int kTickMs = 55;
// Waits for room that may end at once before the rest of the tick is waited out: a line that
// says it has room and then takes nothing must not spin through the budget, but room that
// comes back at once, as it does on a pty or socket read by a fast caller, is used at once.
constexpr int kQuickWaits = 4;
// How long one pass of the wait for XON sleeps before it looks at the carrier again.
constexpr int kPausedWaitMs = 1000;
// Output is queued and written in blocks: one write for a page rather than a poll, a wait for
// room and a write for every byte (and, behind telnet or ssh, a packet per byte).
constexpr std::size_t kOutputBlock = 8192;
// At the end the BBS wants its line back: what is queued gets this long (an XOFF included).
constexpr int kClosingTicks = 37;  // about 2 s
// While output waits, a flood from the caller is read this much per look at most, so that a
// caller sending faster than the door reads cannot keep it from writing.
constexpr int kFloodReadsPerLook = 64;

struct SerialRecord {
  std::unique_ptr<Line> line;
  std::array<std::uint8_t, kRingSize> ring{};
  int head = 0;  // next byte to take
  int tail = 0;  // next free place; head == tail: empty
  bool paused = false;
  std::array<std::uint8_t, kOutputBlock> output{};
  std::size_t queued = 0;
  std::uint32_t overruns = 0;  // caller bytes dropped for want of room in the ring
  // A read found the line empty and no wait has come since (ComFlush comes before every wait):
  // a read before the next send would find only bytes that could as well come after it.
  bool foundEmpty = false;
};

SerialRecord Serial;

int RingFree() { return (Serial.head - Serial.tail - 1 + kRingSize) % kRingSize; }

// A byte that finds the ring full is lost, as a UART's overrun loses it, and counted.
void StoreByte(std::uint8_t b) {
  if (RingFree() == 0) {
    ++Serial.overruns;
    return;
  }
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

// Moves waiting bytes from the line into the ring, no more than fits: while the door waits for
// keys a flood stays queued in the kernel until it reads on, so nothing is lost. (A pause
// always leaves room for the byte that ends it: XOFF takes no place in the ring.) A read that
// gave nothing ends the look, also when it took telnet commands: the wait around it goes on and
// looks again at its next wake, with the signals, the carrier and the limits seen meanwhile.
void PollLine() {
  if (!Serial.line) return;
  std::array<std::uint8_t, 256> buffer;
  while (int room = RingFree()) {
    std::size_t want = std::min<std::size_t>(room, buffer.size());
    std::size_t got = Serial.line->Receive(buffer.data(), want);
    for (std::size_t i = 0; i < got; ++i) TakeByte(buffer[i]);
    // Less than was asked for is all there was: another read would give nothing.
    Serial.foundEmpty = got < want;
    if (got < want) return;
  }
}

// While output waits the caller's bytes are read whatever the ring's room, XON and XOFF obeyed
// and the rest dropped past a full ring: a front end that blocks writing the caller's bytes into
// a pty reads nothing of the door's, and both would wait for ever. A read that took only telnet
// commands counts as one of the look's reads: a flood of them is a flood like any other.
void ReadWhileSending() {
  std::array<std::uint8_t, 1024> buffer;
  for (int reads = 0; reads < kFloodReadsPerLook; ++reads) {
    std::size_t got = Serial.line->Receive(buffer.data(), buffer.size());
    Serial.foundEmpty = got == 0 && !Serial.line->ReceiveTookBytes();
    if (Serial.foundEmpty) return;
    for (std::size_t i = 0; i < got; ++i) TakeByte(buffer[i]);
  }
}

// Sleeps until the line has room or a byte from the caller, hangs up, or an end signal comes.
void WaitForRoom(int milliseconds) {
  WaitSet watched;
  watched.line = Serial.line.get();
  watched.lineOutput = !Serial.paused;
  TheClock().WaitForInput(watched, milliseconds);
}

// Writes what is queued. An XOFF holds it without limit while the caller is there, CTS or a
// full kernel buffer for the two-minute budget, which starts again whenever the line takes
// something; what the line has not taken by then, or once the caller is gone, is dropped. An
// end signal leaves only what the line takes at once; so does closing after about 2 s.
void SendQueued(bool closing) {
  std::size_t sent = 0;
  int budget = closing ? kClosingTicks : kSendBudgetTicks;
  std::uint32_t tick = TheClock().Ticks();
  // The line was just found empty: the send that follows at once needs no look of its own.
  bool lookedAtLine = Serial.foundEmpty && !closing;
  int quickWaits = 0;
  while (sent < Serial.queued) {
    if (!lookedAtLine) ReadWhileSending();
    lookedAtLine = false;
    if (!Serial.paused) {
      const std::size_t taken =
          Serial.line->Send(Serial.output.data() + sent, Serial.queued - sent, 0);
      sent += taken;
      if (sent == Serial.queued) break;
      if (taken > 0 && !closing) {
        budget = kSendBudgetTicks;
        tick = TheClock().Ticks();
        quickWaits = 0;
        continue;
      }
    }
    if (!Serial.line->Carrier() || EndSignalReceived()) break;
    WaitForRoom(Serial.paused ? kPausedWaitMs
                              : std::min(kSendSliceMs, (budget * 10000 + 181) / 182));
    std::uint32_t now = TheClock().Ticks();
    if (now == tick && !Serial.paused && ++quickWaits > kQuickWaits) {
      TheClock().Pause(kTickMs);
      now = TheClock().Ticks();
      quickWaits = 0;
    }
    // Only CTS and a full buffer draw on the budget; an XOFF has no limit but the end.
    if (!Serial.paused || closing) budget -= TickChanges(tick, now);
    tick = now;
    if (budget <= 0) break;
  }
  Serial.queued = 0;
}

void UseLine(std::unique_ptr<Line> line) {
  Serial.head = 0;
  Serial.tail = 0;
  Serial.paused = false;
  Serial.foundEmpty = false;
  Serial.line = std::move(line);
}

}  // namespace

void ComOpen(int port) {
  if (Serial.line || port < 1 || port > 4) return;
  std::string error;
  std::unique_ptr<Line> line = TheLines().opener->Open(port, error);
  if (!line) {
    // A serial device is opened by name on Linux and can fail (missing, busy, no permission);
    // the door cannot serve a caller without it.
    FatalStartupError("\xfe ERROR: Unable to open serial port COM" + std::to_string(port) + ": " +
                      error + "!");
  }
  UseLine(std::move(line));
}

void ComOpenHandle(int fd, bool telnet, const std::string& dropFile) {
  if (Serial.line) return;
  std::string error;
  std::unique_ptr<Line> line = TheLines().opener->OpenHandle(fd, telnet, error);
  if (!line) {
    // The file is named as it lies on disk, so that the sysop finds the BBS's own setting.
    FatalStartupError("\xfe ERROR: Unable to use the caller's line, DOOR32.SYS handle " +
                      std::to_string(fd) + " (" + dropFile + "): " + error + "!");
  }
  UseLine(std::move(line));
}

void ComClose() {
  if (!Serial.line) return;
  if (Serial.queued > 0) SendQueued(true);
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

// A byte the ring already holds answers these without a look at the line: the line would only
// add bytes behind it. Flow control does not wait for them: every send reads the line first.
bool ComByteReady() {
  if (Serial.head == Serial.tail) ComPoll();
  return Serial.head != Serial.tail;
}

int ComReceiveByte() {
  if (Serial.head == Serial.tail) ComPoll();
  if (Serial.head == Serial.tail) return -1;
  std::uint8_t b = Serial.ring[Serial.head];
  Serial.head = (Serial.head + 1) % kRingSize;
  return b;
}

int ComPeekByte(int offset) {
  auto held = [] { return (Serial.tail - Serial.head + kRingSize) % kRingSize; };
  if (offset >= held()) ComPoll();
  if (offset < 0 || offset >= held()) return -1;
  return Serial.ring[(Serial.head + offset) % kRingSize];
}

void ComSendByte(std::uint8_t b) {
  if (!Serial.line) return;
  if (Serial.queued == Serial.output.size()) ComFlush();
  Serial.output[Serial.queued++] = b;
}

void ComSendBytes(const std::uint8_t* bytes, std::size_t count) {
  if (!Serial.line) return;
  while (count > 0) {
    if (Serial.queued == Serial.output.size()) ComFlush();
    const std::size_t taken = std::min(count, Serial.output.size() - Serial.queued);
    std::copy(bytes, bytes + taken, Serial.output.data() + Serial.queued);
    Serial.queued += taken;
    bytes += taken;
    count -= taken;
  }
}

void ComFlush() {
  if (Serial.line && Serial.queued > 0) SendQueued(false);
  Serial.queued = 0;
  Serial.foundEmpty = false;  // a wait follows
}

std::uint32_t ComOverruns() { return Serial.overruns; }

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
  ComFlush();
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
  Serial.queued = 0;
  Serial.overruns = 0;
  Serial.foundEmpty = false;
}

}  // namespace tarvex
