#pragma once
// Telnet (RFC 854) as a door needs it on a caller's connection: the door offers to echo and
// to suppress go-ahead (RFC 857, 858) and asks for binary both ways (RFC 856); every command
// and subnegotiation (RFC 855) the caller's client sends is taken out of its bytes, IAC IAC is
// one 0xFF, and every 0xFF the door sends is doubled. Pure code over bytes: sequences may be
// split across reads at any byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex {

// Where one side of an option stands: not in force, asked for and not yet answered, in force.
enum class TelnetOption : std::uint8_t { No, Asked, Yes };

struct TelnetState {
  enum class Input : std::uint8_t {
    Data,
    Command,     // after IAC
    Option,      // after IAC WILL, WONT, DO or DONT: the option byte comes next
    Sub,         // inside IAC SB ... IAC SE
    SubCommand,  // after an IAC inside a subnegotiation
  };
  Input input = Input::Data;
  std::uint8_t verb = 0;  // the WILL, WONT, DO or DONT waiting for its option
  bool afterCr = false;   // the last byte given out was a CR
  std::array<TelnetOption, 256> door{};    // options the door performs (WILL / DO)
  std::array<TelnetOption, 256> caller{};  // options the caller performs
};

inline constexpr std::uint8_t kTelnetIac = 255;

// What the door sends when it starts speaking telnet; marks those options asked for.
std::string TelnetStartNegotiation(TelnetState& state);

// Takes telnet out of bytes from the caller: appends the caller's own bytes to data and the
// door's answers to the client's negotiations to replies (they go to the caller before
// anything else). With crRule, CR NUL and CR LF are one CR, as keys are read; without it
// (a child's transfer in binary) CR is a byte like any other.
void TelnetFilterInput(TelnetState& state, const std::uint8_t* bytes, std::size_t size,
                       bool crRule, std::string& data, std::string& replies);

// Appends the bytes to out with every 0xFF doubled.
void TelnetEscapeOutput(const std::uint8_t* bytes, std::size_t size, std::string& out);

}  // namespace tarvex
