/*
 * Runs the door's blocking reads (key, line, single remote byte and ANSI check) against a fake
 * clock, line and terminal. A test puts a caller on line where it needs one, schedules bytes, keys
 * or a hang-up at fake-clock times, then calls a read, which moves that clock forward as it waits.
 * The checks compare the result, the elapsed fake time, the bytes the caller received and the text
 * on the screen. Times are counted from the fixture's start value, so a test that moves the clock
 * first must take it again.
 */
#include "doorkit/keywait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "doorkit/console.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "harness/kit_ground.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

// These are looked up as plain substrings, so they must match the door's output exactly, down to
// the two spaces in the carrier text.
constexpr const char* kInactivityText = "Keyboard input time has expired!";
constexpr const char* kTimeText = "Sorry, your time has expired!";
constexpr const char* kCarrierText = "Loss of Carrier Detected!  Returning to BBS!";

class KeyWaitTest : public ::testing::Test {
 protected:
  // Table tests call this again for each case, which replaces the fakes and gives 60 minutes on a
  // new clock; pointers into the old fakes do not survive it.
  void SetUp() override {
    fakes = std::make_unique<FakePlatform>();
    SetUpKitGround(*fakes);
    DoorSession.minutesLeft = 60;
    start = fakes->clock.nowMs;
  }
  // Runs once more after a table test has already torn down its last case, so it has to bear being
  // called twice in a row.
  void TearDown() override { TearDownKitGround(); }

  bool CallerSaw(const std::string& text) {
    return CallerReceived(*fakes).find(text) != std::string::npos;
  }

  // Fake milliseconds since start, not real time: a wait of three minutes costs the test next to
  // nothing.
  std::int64_t Elapsed() const { return fakes->clock.nowMs - start; }

  std::unique_ptr<FakePlatform> fakes;
  std::int64_t start = 0;
};

// Minutes used and the inactivity limit follow elapsed time: the wall clock stepped back (NTP,
// the end of summer time) or forward during a wait, or a wait across midnight, changes neither.
TEST_F(KeyWaitTest, LimitsFollowElapsedTimeWhateverTheTimeOfDayDoes) {
  struct Case {
    const char* name;
    int startHour, startMinute, startSecond;
    std::int64_t wallStepMs;  // applied 30 s into the wait
  } cases[] = {
      {"stepped back an hour", 12, 0, 0, -3600 * 1000},
      {"stepped forward an hour", 12, 0, 0, 3600 * 1000},
      {"stepped back across midnight", 0, 0, 10, -60 * 1000},
      {"across midnight", 23, 59, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fakes->clock.SetTime(c.startHour, c.startMinute, c.startSecond);
    MarkSessionStart();
    // Taken after the clock is set, so that the key times below and the session start share one
    // origin.
    start = fakes->clock.nowMs;
    CallerOnLine();
    // The fake's own hook is copied before it is replaced; the wrapper calls the copy, as calling
    // the member would be calling itself.
    std::function<std::int64_t(const WaitSet&)> next = fakes->clock.nextEventMs;
    const std::int64_t stepAt = start + 30000;
    // Caps the next event at 30 s, so the clock stops there instead of jumping straight to the key
    // at 150 s. The following call finds the moment reached and steps the wall clock once, in the
    // middle of the wait.
    fakes->clock.nextEventMs = [&, next](const WaitSet& watched) {
      if (fakes->clock.nowMs >= stepAt && fakes->clock.wallStepMs == 0)
        fakes->clock.wallStepMs = c.wallStepMs;
      std::int64_t due = next(watched);
      return fakes->clock.nowMs < stepAt ? std::min(due, stepAt) : due;
    };
    // Only whole minutes count: x at 150 s gives 2 used and 58 left, y at 320 s gives 5.
    fakes->CallerTypes("x", start + 150000);
    fakes->CallerTypes("y", start + 150000 + 170000);
    EXPECT_EQ(DoorReadKey(), 'x');
    EXPECT_EQ(MinutesUsed(), 2);
    EXPECT_EQ(MinutesLeft(), 58);
    EXPECT_EQ(DoorReadKey(), 'y');  // 170 s after x: still inside the three minutes
    EXPECT_EQ(MinutesUsed(), 5);
    EXPECT_FALSE(CallerSaw(kTimeText));
    EXPECT_FALSE(CallerSaw(kInactivityText));
    TearDown();
  }
}

TEST_F(KeyWaitTest, SessionEndsInsideTheWaitWithItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* message;  // nullptr: ends without a message
    std::int64_t minMs, maxMs;  // when the program ended, from the start of the wait
  };
  // The idle end at 184 s is three minute marks of 61 s, 183 s, plus one second. The time cases
  // show the same extra second: no time left ends at 1 s, 30 s left ends at 31 s.
  const Case cases[] = {
      {"nobody types for three idle minutes", [this] { CallerOnLine(); },
       kInactivityText, 184000, 184000},
      {"no time left at all",
       [this] {
         CallerOnLine();
         DoorSession.minutesLeft = 0;
       },
       kTimeText, 1000, 1000},
      {"the last minute runs out while waiting",
       [this] {
         CallerOnLine();
         DoorSession.minutesLeft = 2;
         fakes->clock.nowMs += 90000;  // 1.5 minutes used: 30 s to go
         start = fakes->clock.nowMs;
       },
       kTimeText, 31000, 31000},
      {"sysop takes the time away with F6 twice",
       [this] {
         CallerOnLine();
         DoorSession.minutesLeft = 8;
         fakes->terminal.PressExtended(kScanF6);
         fakes->terminal.PressExtended(kScanF6);
       },
       kTimeText, 1000, 1000},
      {"a telnet caller streams NOPs: they are not keys",
       [this] {
         fakes->lines.speaksTelnet = true;
         CallerOnLine();
         // A command comes each 250 ms up to 200 s, past the 184 s limit, so the line is never
         // quiet for long before the door gives up. If these bytes counted as keys, the inactivity
         // end would not come.
         for (std::int64_t ms = 0; ms < 200000; ms += 250) fakes->CallerTypes("\xff\xf1", start + ms);
       },
       kInactivityText, 184000, 184000},
      {"the caller hangs up", [this] {
         CallerOnLine();
         fakes->lineState.hangUpAtMs = start + 5000;
       },
       kCarrierText, 5000, 6000},
      {"a hang-up that does not wake the wait is seen within a second",
       [this] {
         CallerOnLine();
         fakes->lineState.hangUpAtMs = start + 5000;
         // Without the hook no event cuts the wait short, so the door has to notice the lost
         // carrier by looking for itself.
         fakes->clock.nextEventMs = nullptr;
       },
       kCarrierText, 5000, 6000},
      {"carrier already gone", [this] {
         CallerOnLine();
         fakes->lineState.hangUpAtMs = start;
       },
       kCarrierText, 0, 0},
      {"end signal with a caller on line",
       [this] {
         CallerOnLine();
         RaiseEndSignal();
       },
       kCarrierText, 0, 0},
      {"end signal in a local session", [] { RaiseEndSignal(); }, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange();
    // The read does not return here: it ends the program, and the helper yields the exit code. It
    // is 0 for errors of the caller, expired time and signals alike.
    EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0) << c.name;
    EXPECT_GE(Elapsed(), c.minMs) << c.name;
    EXPECT_LE(Elapsed(), c.maxMs) << c.name;
    if (c.message) {
      EXPECT_TRUE(ScreenShows(c.message)) << c.name << "\n" << ScreenRowText(23);
      EXPECT_TRUE(CallerSaw(c.message)) << c.name;
    } else {
      // With no caller, the end signal must leave no trace, neither bytes on the line nor one of
      // the three texts on the screen.
      EXPECT_EQ(CallerReceived(*fakes), "") << c.name;
      for (const char* text : {kInactivityText, kTimeText, kCarrierText})
        EXPECT_FALSE(ScreenShows(text)) << c.name;
    }
    TearDown();
  }
}

TEST_F(KeyWaitTest, StatusRowsShowTheMinutesAtEachIdleMinuteMark) {
  CallerOnLine();
  fakes->CallerTypes("a", start + 125000);
  EXPECT_EQ(DoorReadKey(), 'a');
  // Redrawn at 61 s and 122 s: two minutes used.
  EXPECT_NE(ScreenRowText(24).find("Time On  :   2"), std::string::npos) << ScreenRowText(24);
  EXPECT_NE(ScreenRowText(25).find("Time Left : 58"), std::string::npos) << ScreenRowText(25);

  // The key at 125 s restarted the idle count, so the third mark falls at 125 + 183 = 308 s, which
  // is five whole minutes.
  EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
  EXPECT_NE(ScreenRowText(24).find("Time On  :   5"), std::string::npos) << ScreenRowText(24);
}

TEST_F(KeyWaitTest, AnyKeyRestartsTheThreeMinutes) {
  CallerOnLine();
  fakes->CallerTypes("a", start + 170000);
  // Up comes 170 s after a, and b 170 s after Up. The second read passes over Up without returning
  // it, yet without its restart b would be 340 s after a, far too late.
  fakes->terminal.PressExtended(kScanUp, start + 340000);  // means nothing, but is a key
  fakes->CallerTypes("b", start + 510000);
  EXPECT_EQ(DoorReadKey(), 'a');
  EXPECT_EQ(DoorReadKey(), 'b');
  EXPECT_EQ(Elapsed(), 510000);
  EXPECT_FALSE(CallerSaw(kInactivityText));
}

TEST_F(KeyWaitTest, MinutesCountOnPastMidnight) {
  // The session starts 30 s before midnight, so a difference of times of day would turn negative
  // during this wait.
  fakes->clock.SetTime(23, 59, 30);
  MarkSessionStart();
  start = fakes->clock.nowMs;
  CallerOnLine();
  fakes->CallerTypes("x", start + 150000);  // 00:02:00
  EXPECT_EQ(DoorReadKey(), 'x');
  EXPECT_EQ(MinutesUsed(), 2);
  EXPECT_EQ(MinutesLeft(), 58);
}

TEST_F(KeyWaitTest, LocalSessionNeverLooksAtTheLine) {
  DoorSession.comPort = 1;
  ComOpen(1);  // a port from the drop file, but no caller speed: local
  fakes->CallerTypes("xyz");
  // The carrier is gone from the start, yet the local read must go on to its key at 10 s and leave
  // the three bytes on the line unread.
  fakes->lineState.hangUpAtMs = start;
  fakes->terminal.Type("k", start + 10000);
  EXPECT_EQ(DoorReadKey(), 'k');
  EXPECT_EQ(Elapsed(), 10000);
  EXPECT_EQ(fakes->lineState.incoming.size(), 3u);
}

TEST_F(KeyWaitTest, LocalKeyComesBeforeTheCallersByte) {
  CallerOnLine();
  // Both keys are ready before the first read. The local one wins, and the caller's byte is kept
  // for the next read.
  fakes->CallerTypes("c");
  fakes->terminal.Type("L");
  EXPECT_EQ(DoorReadKey(), 'L');
  EXPECT_EQ(DoorReadKey(), 'c');
}

TEST_F(KeyWaitTest, CallerBytesThatLookLikeKeySequencesComeBackAsTheyAre) {
  CallerOnLine();
  DoorSession.minutesLeft = 8;
  // F1, Home, F6 and Alt+D as terminals send them, and a PC-style extended F9 (0, 43h).
  const std::string bytes = std::string("\x1bOP\x1b[H\x1b[17~\x1b" "d") + '\0' + '\x43';
  fakes->CallerTypes(bytes);
  std::string got;
  for (std::size_t i = 0; i < bytes.size(); ++i) got += char(DoorReadKey());
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(DoorSession.minutesLeft, 8);
  EXPECT_EQ(fakes->terminal.suspendCount, 0);
}

TEST_F(KeyWaitTest, ReadLineEditsWithBackspaceAndEchoes) {
  struct Case {
    std::string typed;
    std::string want;
    std::string wantEcho;
  };
  // Backspace on an empty line echoes nothing. Of 260 letters the first 255 are kept and echoed,
  // the rest ignored until Enter. 7Fh does not erase: like 01h it is stored as an ordinary
  // character.
  const Case cases[] = {
      {"ABC\bD\r", "ABD", "ABC\bD\r\n"},
      {"\b\bX\r", "X", "X\r\n"},
      {"\r", "", "\r\n"},
      {std::string(260, 'a') + "\r", std::string(255, 'a'), std::string(255, 'a') + "\r\n"},
      {"a\x7f\x01\r", "a\x7f\x01", "a\x7f\x01\r\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    DoorSession.graphics = false;
    CallerOnLine();
    fakes->CallerTypes(c.typed);
    EXPECT_EQ(DoorReadLine(), c.want) << c.typed;
    EXPECT_EQ(CallerReceived(*fakes), c.wantEcho) << c.typed;
    TearDown();
  }
}

TEST_F(KeyWaitTest, WaitRemoteByteGivesTheByteOrMinusOneAfterTheTime) {
  CallerOnLine();
  fakes->CallerTypes("q", start + 500);
  EXPECT_EQ(WaitRemoteByte(2), 'q');
  EXPECT_EQ(Elapsed(), 500);

  start = fakes->clock.nowMs;
  EXPECT_EQ(WaitRemoteByte(2), -1);
  EXPECT_GE(Elapsed(), 1900);  // 36 ticks: 1.98 s
  EXPECT_LE(Elapsed(), 2050);
}

TEST_F(KeyWaitTest, WaitRemoteByteEndsSilentlyWhenTheCarrierGoes) {
  CallerOnLine();
  fakes->lineState.hangUpAtMs = start + 1000;
  // Unlike the key read, this one ends the program without sending the caller a message.
  EXPECT_EQ(ExitCodeOf([] { WaitRemoteByte(5); }), 0);
  EXPECT_EQ(Elapsed(), 1000);
  EXPECT_EQ(CallerReceived(*fakes), "");
}

TEST_F(KeyWaitTest, DetectAnsiSwallowsTheTerminalsAnswer) {
  CallerOnLine();
  fakes->CallerTypes("zz");  // stale bytes are thrown away first
  bool asked = false;
  fakes->lineState.onSend = [&](FakeLineState& line) {
    // The sent bytes pile up, so the query would be found again at later sends; the flag keeps the
    // answer to one.
    if (asked || line.sent.find("\x1b[6n") == std::string::npos) return;
    asked = true;
    for (char c : std::string("\x1b[12;1R"))
      line.incoming.push_back(ScriptedByte{fakes->clock.nowMs + 200, std::uint8_t(c)});
  };
  EXPECT_TRUE(DetectAnsi());
  EXPECT_TRUE(asked);
  // Four backspace-space-backspace groups follow the four bytes of the query, to wipe them where a
  // terminal printed them as text.
  EXPECT_NE(CallerReceived(*fakes).find("\x1b[6n\b \b\b \b\b \b\b \b"), std::string::npos);
  EXPECT_FALSE(ComByteReady());
  EXPECT_TRUE(fakes->lineState.incoming.empty());
}

TEST_F(KeyWaitTest, DetectAnsiWithoutAnAnswerIsFalseAfterThreeOrSixSeconds) {
  struct Case {
    std::int32_t speed;
    std::string answer;
    std::int64_t minMs, maxMs;
  };
  // The limit depends on speed: about 3 s at 2400 and 19200, about 6 s at 1200.
  const Case cases[] = {
      {19200, "", 2900, 3050},
      {2400, "", 2900, 3050},
      {1200, "", 5900, 6050},
      {19200, "R", 0, 0},  // not ESC: consumed and lost
  };
  for (const Case& c : cases) {
    SetUp();
    CallerOnLine(c.speed);
    // Arrives 10 ms late so that it is not thrown away with the stale bytes; the upper bound below
    // allows for those 10 ms.
    fakes->CallerTypes(c.answer, start + 10);
    start = fakes->clock.nowMs;
    EXPECT_FALSE(DetectAnsi()) << c.speed;
    EXPECT_GE(Elapsed(), c.minMs) << c.speed;
    EXPECT_LE(Elapsed(), c.maxMs + 10) << c.speed;
    EXPECT_FALSE(ComByteReady()) << c.speed;
    TearDown();
  }
}

TEST_F(KeyWaitTest, DetectAnsiInALocalSessionIsTrueWithoutAsking) {
  // No caller was put on line, so the answer comes at once, with nothing sent and no time passed.
  EXPECT_TRUE(DetectAnsi());
  EXPECT_EQ(CallerReceived(*fakes), "");
  EXPECT_EQ(Elapsed(), 0);
}

}  // namespace
}  // namespace tarvex
