/*
 * Checks the telnet byte handling as pure string work, with no socket: what the filter passes on
 * as data, what it answers to negotiations, and how output is escaped. Most input cases go through
 * one helper, which starts a negotiation on a fresh state and then feeds the filter in pieces,
 * gathering data and replies. The state is what links one piece to the next, so the same input
 * must give the same result however it is cut. The last test joins both directions by filtering
 * what was escaped.
 */
#include "line/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

// Telnet's bytes by name, so that a case reads as the RFCs write it.
const std::string IAC = "\xff", DONT = "\xfe", DO = "\xfd", WONT = "\xfc", WILL = "\xfb",
                  SB = "\xfa", SE = "\xf0", NOP = "\xf1", AYT = "\xf6", GA = "\xf9";
// The count-and-character constructor is needed for option 0: a "\0" literal would be read as a C
// string and give an empty one.
const std::string BINARY = std::string(1, '\0'), ECHO_ = "\x01", SGA = "\x03", TTYPE = "\x18",
                  NAWS = "\x1f";
const std::string NUL = std::string(1, '\0');

// Both strings grow over all the pieces of one input. The opening negotiation itself is not in
// replies.
struct Filtered {
  std::string data;
  std::string replies;
};

// The bytes fed in pieces of the given size (0: all at once) to a door that has sent its
// opening negotiation.
Filtered Filter(const std::string& input, bool crRule = true, std::size_t piece = 0) {
  // A new state for each call keeps cases independent. The returned opening bytes are dropped, but
  // the call must come first: the state then knows what was asked, so an agreement gets no answer.
  TelnetState state;
  TelnetStartNegotiation(state);
  Filtered out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  // One more than the size is never zero, so the loop below advances even for empty input.
  if (piece == 0) piece = input.size() + 1;
  for (std::size_t at = 0; at < input.size(); at += piece)
    TelnetFilterInput(state, bytes + at, std::min(piece, input.size() - at), crRule, out.data,
                      out.replies);
  return out;
}

TEST(PlatformTelnet, TheDoorOffersEchoAndNoGoAheadAndAsksForBinaryBothWays) {
  TelnetState state;
  EXPECT_EQ(TelnetStartNegotiation(state),
            IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + WILL + BINARY + IAC + DO + SGA + IAC +
                DO + BINARY);
}

TEST(PlatformTelnet, CommandsAndSubnegotiationsNeverReachTheDoorAsBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::string data;
  };
  // "CR then a command then LF" shows that the memory of a CR outlives a command: the NOP vanishes
  // and the LF is still swallowed. Literals such as "a\xff" "b" are split because a hex escape
  // would take the b as another digit.
  const Case cases[] = {
      {"plain keys", "Mx1", "Mx1"},
      {"IAC IAC is one 0xFF", "a" + IAC + IAC + "b", "a\xff" "b"},
      {"two doubled IACs", IAC + IAC + IAC + IAC, "\xff\xff"},
      {"simple commands", "a" + IAC + NOP + IAC + AYT + IAC + GA + "b", "ab"},
      {"the client's agreement", IAC + DO + ECHO_ + IAC + WILL + BINARY + "q", "q"},
      {"window size", IAC + SB + NAWS + NUL + "\x50" + NUL + "\x18" + IAC + SE + "V", "V"},
      {"terminal type", IAC + SB + TTYPE + NUL + "ANSI" + IAC + SE + "D", "D"},
      {"an IAC doubled inside a subnegotiation", IAC + SB + NAWS + IAC + IAC + "\x18" + IAC + SE +
       "x", "x"},
      {"SE without IAC stays inside", IAC + SB + TTYPE + SE + "ANSI" + IAC + SE + "y", "y"},
      {"a subnegotiation cut short by a command", IAC + SB + TTYPE + "ANS" + IAC + NOP + "z", "z"},
      {"CR NUL is one CR", "a\r" + NUL + "b", "a\rb"},
      {"CR LF is one CR", "a\r\nb", "a\rb"},
      {"CR CR stays two", "\r\r\n", "\r\r"},
      {"LF and NUL alone stay", "\n" + NUL, "\n" + NUL},
      {"CR then a command then LF", "\r" + IAC + NOP + "\n", "\r"},
  };
  for (const Case& c : cases) {
    // Whole, and split at every byte: a read may end anywhere in a sequence.
    for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3)}) {
      Filtered out = Filter(c.input, true, piece);
      EXPECT_EQ(out.data, c.data) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(PlatformTelnet, AChildsTransferGetsCrAsItCame) {
  // With the CR rule off, only telnet is removed: CR NUL and CR LF pass whole, the doubled IAC
  // becomes one 0xFF and the NOP disappears.
  Filtered out = Filter("\r" + NUL + "\r\n" + IAC + IAC + IAC + NOP + "\r", false, 1);
  EXPECT_EQ(out.data, "\r" + NUL + "\r\n\xff\r");
}

// Every answer is given once: an agreement to what the door asked for is not answered, an
// unwanted offer is refused, and a refusal is acknowledged only when it ends something.
TEST(PlatformTelnet, NegotiationsAreAnsweredWithoutLoops) {
  struct Case {
    const char* name;
    std::string input;
    std::string replies;
  };
  // In "a refusal of what was in force", DO BINARY silently settles the door's offer, the first
  // DONT ends it and earns one WONT, and the second finds it already off and gets nothing.
  const Case cases[] = {
      {"agreement to everything asked",
       IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + SGA + IAC + WILL +
           BINARY,
       ""},
      {"the same agreement twice", IAC + DO + ECHO_ + IAC + DO + ECHO_, ""},
      {"offers the door does not want", IAC + WILL + NAWS + IAC + WILL + TTYPE + IAC + DO + TTYPE,
       IAC + DONT + NAWS + IAC + DONT + TTYPE + IAC + WONT + TTYPE},
      {"the client wants to echo itself", IAC + WILL + ECHO_, IAC + DONT + ECHO_},
      {"a refusal of what was asked", IAC + DONT + ECHO_ + IAC + WONT + BINARY, ""},
      {"a refusal of what was in force", IAC + DO + BINARY + IAC + DONT + BINARY + IAC + DONT +
       BINARY, IAC + WONT + BINARY},
      {"the caller stops what it agreed to", IAC + WILL + SGA + IAC + WONT + SGA,
       IAC + DONT + SGA},
      {"asked again after a refusal", IAC + DONT + ECHO_ + IAC + DO + ECHO_, IAC + WILL + ECHO_},
      {"refusal of what never was", IAC + WONT + NAWS + IAC + DONT + TTYPE, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filter(c.input).replies, c.replies) << c.name;
    EXPECT_EQ(Filter(c.input, true, 1).replies, c.replies) << c.name << ", byte by byte";
    EXPECT_EQ(Filter(c.input).data, "") << c.name;
  }
}

TEST(PlatformTelnet, EveryFfSentIsDoubled) {
  struct Case {
    std::string bytes;
    std::string sent;
  };
  const Case cases[] = {
      {"", ""},
      {"abc\r\n", "abc\r\n"},
      {"\xff", "\xff\xff"},
      {"a\xff" "b\xff\xff", "a\xff\xff" "b\xff\xff\xff\xff"},
      {NUL + "\xfe\xfd", NUL + "\xfe\xfd"},
  };
  for (const Case& c : cases) {
    // Text already in the string shows that escaping appends and does not overwrite.
    std::string out = "kept";
    TelnetEscapeOutput(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(),
                       out);
    EXPECT_EQ(out, "kept" + c.sent);
  }
}

// What the door sends and the caller's client takes back apart: every byte value survives.
TEST(PlatformTelnet, EscapedOutputFilteredAgainGivesEveryByteBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  std::string escaped;
  TelnetEscapeOutput(reinterpret_cast<const std::uint8_t*>(all.data()), all.size(), escaped);
  // The 256 values escape to 257 bytes. Fed singly, the doubled 0xFF is split across two filter
  // calls and must still come back as one.
  EXPECT_EQ(Filter(escaped, false, 1).data, all);
}

}  // namespace
}  // namespace tarvex
