#pragma once
// The sysop's terminal: draws the local text screen and reads the local keyboard.
#include <cstdint>
#include <string>

#include "platform/local_terminal.h"
#include "screen/text_screen.h"

namespace tarvex {

// A key as the PC keyboard gives it: an ordinary key's character, or character 0 with the
// scan code of an extended key.
struct LocalKey {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
};

// Scan codes of the extended keys the door acts on.
inline constexpr std::uint8_t kScanAltD = 0x20;
inline constexpr std::uint8_t kScanF6 = 0x40;
inline constexpr std::uint8_t kScanF7 = 0x41;
inline constexpr std::uint8_t kScanF9 = 0x43;
inline constexpr std::uint8_t kScanF10 = 0x44;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanDown = 0x50;

class Terminal : public LocalTerminal {
 public:
  virtual ~Terminal() = default;
  // A plain line before the screen is set up (start-up messages, the local logon); code-page-437
  // bytes. Headless, it goes to standard error.
  virtual void WritePlain(const std::string& text) = 0;
  // Reads a typed line before the screen is set up; false when the input has ended.
  virtual bool ReadPlainLine(std::string& line) = 0;
  // Takes the terminal over for the text screen; Close gives it back exactly as it was.
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Draws the screen (called before every wait and pause, not per byte).
  virtual void Show(const TextScreen& screen) = 0;
  // Only after KeyWaiting answered true.
  virtual LocalKey ReadKey() = 0;
};

// The terminal on standard input and output, or the headless stand-in when they are not a
// terminal or serve as the caller's line.
Terminal& RealTerminal(bool lineIsTerminal);
// The same on the normal screen, for a program whose last screen should stay on the terminal
// once it ends (TVSETUP): no switch to the alternate screen and back.
Terminal& RealTerminalOnNormalScreen();

// The program's terminal, installed at start by main (the real one) or by a test (a fake).
// Installing it makes it the system's local terminal as well.
struct Screen {
  Terminal* terminal = nullptr;
};

Screen& TheScreen();
void InstallScreen(const Screen& screen);
inline Terminal& TheTerminal() { return *TheScreen().terminal; }

}  // namespace tarvex
