/*
 * Feeds scripted caller bytes to DoorReadKey and compares the keys that come out, for line ends
 * and for what a file transfer leaves on the line. The key filter keeps state from one byte to the
 * next, so ResetCallerKeys starts each new case, and WatchForTransferLeftovers is called after it
 * where a transfer is to have just ended.
 */
#include "doorkit/caller_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doorkit/keywait.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "harness/kit_ground.h"
#include "platform/program_exit.h"

namespace tarvex {
namespace {

// The closing frame of an lrzsz receiver: ZFIN as a hex header, then XON.
const std::string kZfin = std::string("**\x18" "B0800000000022d\r\x8a\x11");

class CallerKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes = std::make_unique<FakePlatform>();
    SetUpKitGround(*fakes);
    DoorSession.minutesLeft = 60;
    CallerOnLine();
  }
  void TearDown() override { TearDownKitGround(); }

  // The keys DoorReadKey gives for the caller's bytes, until the caller is silent (the wait
  // then ends the session by inactivity).
  std::string KeysOf(const std::string& bytes) {
    fakes->CallerTypes(bytes);
    std::string keys;
    try {
      // The loop has no end of its own: ProgramExit breaks it, and the keys gathered until then
      // are kept.
      for (;;) keys += char(DoorReadKey());
    } catch (const ProgramExit&) {
    }
    return keys;
  }

  std::unique_ptr<FakePlatform> fakes;
};

struct KeysCase {
  const char* name;
  std::string bytes;
  std::string keys;
};

TEST_F(CallerKeysTest, OneEnterForCrLfAndCrNulAndALoneLfStaysAKey) {
  // Strings with a NUL in them are given their length, since a plain literal would end at the NUL.
  const KeysCase cases[] = {
      {"CR LF", "\r\nA", "\rA"},
      {"CR NUL", std::string("\r\0A", 3), "\rA"},
      {"lone CR", "\r\rA", "\r\rA"},
      {"lone LF", "\nA\n", "\nA\n"},
      {"CR LF LF: the second LF is a key", "\r\n\n", "\r\n"},
      {"LF CR: each a key", "\n\r", "\n\r"},
      {"NUL alone", std::string("A\0", 2), std::string("A\0", 2)},
  };
  for (const KeysCase& c : cases) {
    ResetCallerKeys();
    EXPECT_EQ(KeysOf(c.bytes), c.keys) << c.name;
  }
}

TEST_F(CallerKeysTest, AfterATransferTheReceiversFramesAndCansAreNoKeys) {
  // A header that breaks off is dropped up to the byte that breaks it: z is no hex digit, so z and
  // Q come through. Stars with no header behind them are handed over as typed.
  const KeysCase cases[] = {
      {"closing frame", kZfin + "S", "S"},
      {"the frame twice", kZfin + kZfin + "S", "S"},
      {"a header with one pad", std::string("*\x18" "B0100000023be50\r\n") + "C", "C"},
      {"the cancel", std::string(10, '\x18') + "Q", "Q"},
      {"a typed star stays a key", "*A**", "*A**"},
      {"a broken header ends where it breaks", std::string("**\x18" "B08zQ"), "zQ"},
  };
  for (const KeysCase& c : cases) {
    ResetCallerKeys();
    WatchForTransferLeftovers();
    EXPECT_EQ(KeysOf(c.bytes), c.keys) << c.name;
  }
}

TEST_F(CallerKeysTest, FramesAreKeysWithoutATransferAndAMinuteAfterIt) {
  // The frame's XON is left out here, so it is no key even without a transfer; \x8a is not taken
  // for the LF of the pair and stays a key after the CR.
  const std::string keysOfFrame = std::string("**\x18" "B0800000000022d\r\x8a");
  EXPECT_EQ(KeysOf(kZfin), keysOfFrame);

  ResetCallerKeys();
  WatchForTransferLeftovers();
  // One second past the minute in which leftovers are filtered.
  fakes->clock.nowMs += 61000;
  EXPECT_EQ(KeysOf(kZfin), keysOfFrame);
}

}  // namespace
}  // namespace tarvex
