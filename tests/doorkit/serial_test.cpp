#include "doorkit/serial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/session.h"
#include "harness/fakes.h"
#include "harness/kit_ground.h"
#include "platform/program_exit.h"
#include "platform/signals.h"

namespace tarvex {
namespace {

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    ResetSerial();
    ClearEndSignal();
    fakes.Install();
  }
  void TearDown() override {
    ResetSerial();
    ClearEndSignal();
  }

  // Everything the ring gives until it is empty.
  std::string Drain() {
    std::string got;
    for (int b = ComReceiveByte(); b != -1; b = ComReceiveByte()) got += char(b);
    return got;
  }

  FakePlatform fakes;
};

TEST_F(SerialTest, OpenHandsTheLineToTheWaitsAndCloseTakesItBack) {
  ComOpen(2);
  EXPECT_TRUE(ComIsOpen());
  EXPECT_EQ(fakes.lineState.port, 2);
  EXPECT_NE(ComLine(), nullptr);

  ComOpen(3);  // already open: nothing
  EXPECT_EQ(fakes.lineState.port, 2);

  ComClose();
  EXPECT_FALSE(ComIsOpen());
  EXPECT_TRUE(fakes.lineState.closed);
  EXPECT_EQ(ComLine(), nullptr);
  ComClose();  // closed: nothing
}

TEST_F(SerialTest, PortOutsideOneToFourOpensNothing) {
  for (int port : {0, 5, -16}) {
    ComOpen(port);
    EXPECT_FALSE(ComIsOpen()) << port;
    EXPECT_FALSE(fakes.lineState.open) << port;
  }
}

TEST_F(SerialTest, LineThatCannotBeOpenedIsAFatalStartupError) {
  fakes.lines.fail = true;
  int code = -1;
  try {
    ComOpen(1);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_NE(fakes.terminal.plainOutput.find(
                "\xfe ERROR: Unable to open serial port COM1: no such line!"),
            std::string::npos)
      << fakes.terminal.plainOutput;
  EXPECT_FALSE(ComIsOpen());
}

TEST_F(SerialTest, ConfigurePassesOnlyValidSettingsToTheLine) {
  struct Case {
    std::int32_t speed;
    int dataBits, parity, stopBits;
    std::int32_t wantSpeed;
    int wantDataBits, wantParity, wantStopBits;
  };
  const Case cases[] = {
      {19200, 8, 0, 1, 19200, 8, 0, 1},
      {2400, 7, 1, 2, 2400, 7, 1, 2},
      {0, 5, 2, 1, 0, 5, 2, 1},     // speed 0 leaves the speed as it is
      {9600, 4, 0, 1, 9600, 0, -1, 0},  // data bits below 5
      {9600, 9, 0, 1, 9600, 0, -1, 0},  // data bits above 8
      {9600, 8, 3, 1, 9600, 0, -1, 0},  // parity outside 0-2
      {9600, 8, 0, 0, 9600, 0, -1, 0},  // stop bits outside 1-2
      {9600, 8, 0, 3, 9600, 0, -1, 0},
  };
  for (const Case& c : cases) {
    ResetSerial();
    fakes.lineState = FakeLineState{};
    ComOpen(1);
    ComConfigure(c.speed, c.dataBits, c.parity, c.stopBits);
    EXPECT_EQ(fakes.lineState.speed, c.wantSpeed) << c.speed << " " << c.dataBits;
    EXPECT_EQ(fakes.lineState.dataBits, c.wantDataBits) << c.speed << " " << c.dataBits;
    EXPECT_EQ(fakes.lineState.parity, c.wantParity) << c.speed << " " << c.dataBits;
    EXPECT_EQ(fakes.lineState.stopBits, c.wantStopBits) << c.speed << " " << c.dataBits;
  }
}

TEST_F(SerialTest, WithoutAPortNothingIsSentOrReceivedAndTheCarrierHolds) {
  fakes.CallerTypes("x");
  ComConfigure(2400, 8, 0, 1);
  ComSendByte('a');
  EXPECT_FALSE(ComByteReady());
  EXPECT_EQ(ComReceiveByte(), -1);
  EXPECT_TRUE(ComCarrier());
  EXPECT_EQ(CallerReceived(fakes), "");
  EXPECT_EQ(fakes.lineState.speed, 0);
}

TEST_F(SerialTest, BytesComeOutInArrivalOrderWithoutXonAndXoff) {
  ComOpen(1);
  EXPECT_EQ(ComReceiveByte(), -1);
  fakes.CallerTypes(std::string("AB") + kXon + "C" + kXoff + "D" + kXoff + kXon);
  fakes.CallerTypes(std::string("E\0\xff", 3), fakes.clock.nowMs + 500);
  EXPECT_EQ(Drain(), "ABCD");
  fakes.clock.nowMs += 500;
  EXPECT_TRUE(ComByteReady());
  EXPECT_EQ(Drain(), std::string("E\0\xff", 3));
  EXPECT_FALSE(ComByteReady());
}

// A run of bytes is queued as its bytes one by one would be: the line sees the same writes.
TEST_F(SerialTest, RunOfBytesIsWrittenInTheSameBlocksAsItsBytesOneByOne) {
  ComOpen(1);
  std::vector<std::size_t> writes;
  std::size_t before = 0;
  fakes.lineState.onSend = [&](FakeLineState& line) {
    writes.push_back(line.sent.size() - before);
    before = line.sent.size();
  };
  std::string text(20000, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < 100; ++i) ComSendByte(bytes[i]);
  ComSendBytes(bytes + 100, text.size() - 100);
  ComFlush();
  const std::vector<std::size_t> byRun = writes;
  const std::string sentByRun = fakes.lineState.sent;
  writes.clear();
  fakes.lineState.sent.clear();
  before = 0;
  for (std::size_t i = 0; i < text.size(); ++i) ComSendByte(bytes[i]);
  ComFlush();
  EXPECT_EQ(byRun, writes);
  EXPECT_EQ(byRun, (std::vector<std::size_t>{8192, 8192, 3616}));
  EXPECT_EQ(sentByRun, text);
  EXPECT_EQ(fakes.lineState.sent, text);
}

TEST_F(SerialTest, XoffHoldsOutputUntilXonAnotherByteOrALostCarrier) {
  struct Case {
    const char* name;
    std::vector<ScriptedByte> later;  // what the caller sends after the XOFF
    std::int64_t hangUpAtMs;
    std::int64_t wantSentAtMs;
    std::string wantRing;
  };
  const Case cases[] = {
      {"xon", {{5000, kXon}}, -1, 5000, ""},
      {"any other byte", {{5000, 'q'}}, -1, 5000, "q"},
      {"a second xoff keeps the pause", {{2000, kXoff}, {5000, kXon}}, -1, 5000, ""},
      {"carrier lost: nobody to send to", {}, 3000, -1, ""},
  };
  for (const Case& c : cases) {
    ResetSerial();
    fakes.lineState = FakeLineState{};
    fakes.clock.nowMs = 0;
    ComOpen(1);
    fakes.CallerTypes(std::string(1, kXoff));
    ASSERT_EQ(ComReceiveByte(), -1) << c.name;  // the XOFF is taken, not stored
    for (const ScriptedByte& b : c.later) fakes.lineState.incoming.push_back(b);
    fakes.lineState.hangUpAtMs = c.hangUpAtMs;
    std::int64_t sentAtMs = -1;
    fakes.lineState.onSend = [&](FakeLineState&) { sentAtMs = fakes.clock.nowMs; };
    ComSendByte('x');
    ComFlush();
    EXPECT_EQ(CallerReceived(fakes), c.wantSentAtMs < 0 ? "" : "x") << c.name;
    EXPECT_EQ(sentAtMs, c.wantSentAtMs) << c.name;
    EXPECT_EQ(Drain(), c.wantRing) << c.name;
  }
}

// A look that found the line empty spares the send that follows at once its own look, but not
// a send after a wait: what the caller typed meanwhile (an XOFF) is obeyed.
TEST_F(SerialTest, XoffTypedDuringAWaitHoldsTheNextSendAfterTheLineWasFoundEmpty) {
  ComOpen(1);
  ASSERT_FALSE(ComByteReady());  // the line is empty
  const std::int64_t start = fakes.clock.nowMs;
  fakes.CallerTypes(std::string(1, kXoff), start + 100);
  fakes.CallerTypes(std::string(1, kXon), start + 5000);
  ComWaitForCaller(200);
  std::int64_t sentAtMs = -1;
  fakes.lineState.onSend = [&](FakeLineState&) { sentAtMs = fakes.clock.nowMs; };
  ComSendByte('x');
  ComFlush();
  EXPECT_EQ(CallerReceived(fakes), "x");
  EXPECT_EQ(sentAtMs, start + 5000);
}

TEST_F(SerialTest, XoffTypedByTheCallerNeverReachesTheDoor) {
  ComOpen(1);
  fakes.CallerTypes(std::string(1, kXoff));
  std::int64_t start = fakes.clock.nowMs;
  fakes.CallerTypes("k", start + 1000);
  ComSendByte('a');
  ComFlush();
  EXPECT_EQ(CallerReceived(fakes), "a");
  EXPECT_EQ(fakes.clock.nowMs, start + 1000);
  EXPECT_EQ(Drain(), "k");
}

TEST_F(SerialTest, EndSignalWhilePausedDropsTheByte) {
  ComOpen(1);
  fakes.CallerTypes(std::string(1, kXoff));
  ComPoll();
  RaiseEndSignal();
  ComSendByte('a');
  EXPECT_EQ(CallerReceived(fakes), "");
}

// After SIGTERM the goodbye must not take a second per byte on a line that takes nothing.
TEST_F(SerialTest, AfterAnEndSignalABlockedLineIsNotWaitedFor) {
  ComOpen(1);
  RaiseEndSignal();
  fakes.lineState.ctsBlocked = true;
  const std::int64_t start = fakes.clock.nowMs;
  for (char c : std::string("Loss of Carrier Detected!  Returning to BBS!")) ComSendByte(c);
  ComFlush();
  EXPECT_EQ(fakes.clock.nowMs, start);
  EXPECT_EQ(CallerReceived(fakes), "");
  fakes.lineState.ctsBlocked = false;
  ComSendByte('a');
  EXPECT_EQ(CallerReceived(fakes), "a");
}

TEST_F(SerialTest, ByteThatCtsHoldsBackIsDroppedAfterTheBudgetAndTheNextIsTried) {
  ComOpen(1);
  fakes.lineState.ctsBlocked = true;
  std::int64_t start = fakes.clock.nowMs;
  ComSendByte('a');
  ComFlush();
  std::int64_t waited = fakes.clock.nowMs - start;
  // 2160 changes of the 18.2 Hz tick: 118.68 s.
  EXPECT_GE(waited, 118600);
  EXPECT_LE(waited, 118800);
  EXPECT_EQ(CallerReceived(fakes), "");

  fakes.lineState.ctsBlocked = false;
  ComSendByte('b');
  EXPECT_EQ(CallerReceived(fakes), "b");
}

// A line that fills and has room again as soon as the door waits for it (a pty or socket read
// by a fast caller) takes the rest at once; a line that says it has room and takes nothing
// waits out a tick after a few such waits rather than spin.
TEST_F(SerialTest, RoomThatComesBackAtOnceIsUsedAtOnceAndRoomThatNeverComesIsWaitedFor) {
  ComOpen(1);
  fakes.lineState.room = 4096;
  int waitsForRoom = 0;
  bool roomComesBack = true;
  fakes.clock.inputWaiting = [&](const WaitSet& watched) {
    if (!watched.lineOutput) return false;
    ++waitsForRoom;
    if (roomComesBack) fakes.lineState.room = 4096;
    return true;
  };
  const std::string text(20000, 'x');
  ComSendBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  ComFlush();
  EXPECT_TRUE(fakes.lineState.sent == text);
  EXPECT_EQ(waitsForRoom, 4);
  EXPECT_EQ(fakes.clock.waitedMs, 0);

  roomComesBack = false;
  fakes.lineState.room = 0;
  waitsForRoom = 0;
  ComSendByte('y');
  ComFlush();
  EXPECT_EQ(fakes.lineState.sent.size(), text.size());
  // Five waits a tick, for the whole budget of 2160 tick changes.
  EXPECT_GE(waitsForRoom, 5 * 2000);
  EXPECT_LE(waitsForRoom, 5 * 2200);
}

TEST_F(SerialTest, SendToALostCarrierIsDroppedAtOnce) {
  ComOpen(1);
  fakes.lineState.ctsBlocked = true;
  fakes.lineState.hangUpAtMs = 0;
  std::int64_t start = fakes.clock.nowMs;
  for (int i = 0; i < 100; ++i) ComSendByte('a');
  // Neither the two-minute budget nor a slice per byte: nobody is there to take them.
  EXPECT_EQ(fakes.clock.nowMs, start);
  EXPECT_EQ(CallerReceived(fakes), "");
}

// While the door waits for keys a flood waits in the kernel; while output waits for room the
// door reads on, and what the ring has no room for is lost as an overrun loses it, and counted.
TEST_F(SerialTest, FloodWaitsBehindAFullRingAndOverrunsItOnlyWhileOutputIsSent) {
  ComOpen(1);
  std::string flood;
  for (int i = 0; i < 5000; ++i) flood += char('a' + i % 26);
  fakes.CallerTypes(flood);

  ComPoll();
  ComPoll();
  EXPECT_EQ(fakes.lineState.incoming.size(), 5000u - (kRingSize - 1));
  std::string got;
  for (int i = 0; i < 300; ++i) got += char(ComReceiveByte());
  ComSendByte('z');
  EXPECT_EQ(CallerReceived(fakes), "z");
  const std::size_t kept = kRingSize - 1 + 300;
  EXPECT_EQ(ComOverruns(), 5000u - kept);
  EXPECT_TRUE(fakes.lineState.incoming.empty());
  got += Drain();
  EXPECT_EQ(got, flood.substr(0, kept));
}

// Telnet commands streamed while output waits are a flood like any other: a read that took only
// commands counts as one of the look's reads, so it neither ends the look early nor lets it go
// on past them. The end signal makes the send give up after its first look.
TEST_F(SerialTest, TelnetCommandsCountTowardTheFloodReadsWhileOutputWaits) {
  struct Case {
    std::size_t nopBytes;
    std::size_t leftInTheKernel;
    const char* ring;
  };
  constexpr std::size_t kLook = 64 * 1024;  // the look's reads of 1024 bytes
  const Case cases[] = {
      {4 * 1024, 0, "k"},                    // the key behind the commands is read
      {200 * 1024, 200 * 1024 + 1 - kLook, ""},  // one look's worth is read, no more
  };
  for (const Case& c : cases) {
    SetUp();
    fakes.lines.speaksTelnet = true;
    ComOpen(1);
    std::string flood;
    while (flood.size() < c.nopBytes) flood += "\xff\xf1";  // IAC NOP
    fakes.CallerTypes(flood + "k");
    fakes.lineState.ctsBlocked = true;
    RaiseEndSignal();
    ComSendByte('z');
    ComFlush();
    EXPECT_EQ(fakes.lineState.incoming.size(), c.leftInTheKernel) << c.nopBytes;
    ClearEndSignal();
    EXPECT_EQ(Drain(), c.ring) << c.nopBytes;
    TearDown();
  }
}

TEST_F(SerialTest, CarrierIsTheLines) {
  ComOpen(1);
  fakes.lineState.hangUpAtMs = fakes.clock.nowMs + 1000;
  EXPECT_TRUE(ComCarrier());
  fakes.clock.nowMs += 1000;
  EXPECT_FALSE(ComCarrier());
}

TEST_F(SerialTest, ResetEmptiesTheRingAndForgetsThePort) {
  ComOpen(1);
  fakes.CallerTypes("abc");
  ComPoll();
  ResetSerial();
  EXPECT_FALSE(ComIsOpen());
  EXPECT_EQ(ComLine(), nullptr);
  EXPECT_EQ(ComReceiveByte(), -1);
  EXPECT_FALSE(fakes.lineState.closed);
}

}  // namespace
}  // namespace tarvex
