#pragma once
// The caller's telnet client of the socket tests, written from RFC 854 apart from the door's own
// filter.
#include <cstddef>
#include <set>
#include <string>
#include <utility>

namespace tarvex::e2e {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253,
                        kDont = 254;

// Takes commands out of what arrives, agrees once to each option the door offers or asks for
// (binary both ways, echo, no go-ahead) and escapes 0xFF in what it sends.
struct TelnetClient {
  enum { Data, Command, Option, Sub, SubCommand } state = Data;
  unsigned char verb = 0;
  std::set<std::pair<unsigned char, unsigned char>> seen;  // (verb, option) the door sent
  std::string answers;

  void Decode(const char* bytes, std::size_t size, std::string& data) {
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      switch (state) {
        case Data:
          if (b == kIac) state = Command;
          else data += char(b);
          break;
        case Command:
          if (b == kIac) {
            data += char(b);
            state = Data;
          } else if (b >= kWill) {
            verb = b;
            state = Option;
          } else {
            state = b == kSb ? Sub : Data;
          }
          break;
        case Option:
          if (seen.insert({verb, b}).second) Answer(verb, b);
          state = Data;
          break;
        case Sub:
          if (b == kIac) state = SubCommand;
          break;
        case SubCommand:
          state = b == kSe ? Data : Sub;
          break;
      }
    }
  }

  void Answer(unsigned char offered, unsigned char option) {
    const bool agree = option == 0 || option == 1 || option == 3;
    unsigned char reply = 0;
    if (offered == kWill) reply = agree ? kDo : kDont;
    if (offered == kDo) reply = agree && option != 1 ? kWill : kWont;
    if (reply == 0) return;
    answers += char(kIac);
    answers += char(reply);
    answers += char(option);
  }

  static std::string Escape(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
      out += c;
      if (static_cast<unsigned char>(c) == kIac) out += c;
    }
    return out;
  }
};

}  // namespace tarvex::e2e
