#include "line/telnet.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kDont = 254;

constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kSuppressGoAhead = 3;

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kNul = 0;

// What the door wants: it echoes, sends no go-ahead and sends binary; the caller's client
// sends binary and no go-ahead. Everything else is refused.
bool DoorWants(std::uint8_t option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}
bool DoorWantsOfCaller(std::uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead;
}

void Say(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out += char(kTelnetIac);
  out += char(verb);
  out += char(option);
}

// One side of an option after the peer's offer (WILL, DO) or refusal (WONT, DONT), answered
// so that no answer is ever answered again (RFC 854's rule against loops): an offer is
// agreed to once, an unwanted one refused each time, a refusal acknowledged only when it
// ends something in force.
void Negotiate(TelnetOption& side, bool wanted, bool offer, std::uint8_t agree,
               std::uint8_t refuse, std::uint8_t option, std::string& replies) {
  if (offer) {
    if (!wanted) {
      Say(replies, refuse, option);
    } else {
      if (side == TelnetOption::No) Say(replies, agree, option);
      side = TelnetOption::Yes;
    }
    return;
  }
  if (side == TelnetOption::Yes) Say(replies, refuse, option);
  side = TelnetOption::No;
}

void Answer(TelnetState& state, std::uint8_t verb, std::uint8_t option, std::string& replies) {
  switch (verb) {
    case kWill:  // the caller offers to perform the option
    case kWont:
      Negotiate(state.caller[option], DoorWantsOfCaller(option), verb == kWill, kDo, kDont,
                option, replies);
      break;
    case kDo:  // the caller asks the door to perform it
    case kDont:
      Negotiate(state.door[option], DoorWants(option), verb == kDo, kWill, kWont, option,
                replies);
      break;
  }
}

void DataByte(TelnetState& state, std::uint8_t b, bool crRule, std::string& data) {
  if (crRule && state.afterCr && (b == kNul || b == kLf)) {
    state.afterCr = false;
    return;
  }
  state.afterCr = crRule && b == kCr;
  data += char(b);
}

// After IAC: a doubled IAC is data, a negotiation waits for its option, SB opens a
// subnegotiation, every other command (NOP, AYT, BRK, GA ...) means nothing to the door.
void CommandByte(TelnetState& state, std::uint8_t b, bool crRule, std::string& data) {
  using Input = TelnetState::Input;
  if (b == kTelnetIac) {
    state.input = Input::Data;
    DataByte(state, b, crRule, data);
  } else if (b >= kWill) {
    state.verb = b;
    state.input = Input::Option;
  } else if (b == kSb) {
    state.input = Input::Sub;
  } else {
    state.input = Input::Data;
  }
}

}  // namespace

std::string TelnetStartNegotiation(TelnetState& state) {
  std::string out;
  for (std::uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) {
    Say(out, kWill, option);
    state.door[option] = TelnetOption::Asked;
  }
  for (std::uint8_t option : {kSuppressGoAhead, kBinary}) {
    Say(out, kDo, option);
    state.caller[option] = TelnetOption::Asked;
  }
  return out;
}

void TelnetFilterInput(TelnetState& state, const std::uint8_t* bytes, std::size_t size,
                       bool crRule, std::string& data, std::string& replies) {
  using Input = TelnetState::Input;
  if (!crRule) state.afterCr = false;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = bytes[i];
    switch (state.input) {
      case Input::Data:
        if (b == kTelnetIac) state.input = Input::Command;
        else DataByte(state, b, crRule, data);
        break;
      case Input::Command:
        CommandByte(state, b, crRule, data);
        break;
      case Input::Option:
        Answer(state, state.verb, b, replies);
        state.input = Input::Data;
        break;
      case Input::Sub:
        if (b == kTelnetIac) state.input = Input::SubCommand;
        break;
      case Input::SubCommand:
        // IAC IAC is a 0xFF inside the subnegotiation and IAC SE its end. A client that
        // forgets the SE and sends another command ends it too, rather than swallow all
        // that follows.
        if (b == kTelnetIac) state.input = Input::Sub;
        else if (b == kSe) state.input = Input::Data;
        else CommandByte(state, b, crRule, data);
        break;
    }
  }
}

void TelnetEscapeOutput(const std::uint8_t* bytes, std::size_t size, std::string& out) {
  for (std::size_t i = 0; i < size; ++i) {
    out += char(bytes[i]);
    if (bytes[i] == kTelnetIac) out += char(kTelnetIac);
  }
}

}  // namespace tarvex
