#pragma once
// The caller's connection behind the serial driver: a tty (serial port, USB adapter, pty), the
// door's own standard input and output, an inherited descriptor (socket, tty), or a connection
// the door makes to the BBS (TCP, Unix socket).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/caller_line.h"

namespace tarvex {

class Line : public CallerLine {
 public:
  virtual ~Line() = default;
  // Copies up to size waiting bytes into buffer; never blocks; 0 when none are waiting.
  virtual std::size_t Receive(std::uint8_t* buffer, std::size_t size) = 0;
  // Sends the bytes, waiting at most timeoutMs for the line to take them (CTS, a full kernel
  // buffer); returns how many were taken.
  virtual std::size_t Send(const std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
  virtual void SetSpeed(std::int32_t bitsPerSecond) = 0;
  // data bits 5-8, parity 0 none / 1 even / 2 odd, stop bits 1-2.
  virtual void SetFormat(int dataBits, int parity, int stopBits) = 0;
  // Lowers RTS, leaves DTR raised, gives a terminal line back the settings it had.
  virtual void Close() = 0;
  // A child program is not handed the line itself: it gets a socket pair, and the door relays
  // between it and the line with ReceiveForChild and SendForChild.
  // The caller's bytes as a child's transfer gets them, and the child's to the caller: like
  // Receive and Send, without what only the door's own screens and keys need (the caller's
  // character set, the CR rule of keys).
  virtual std::size_t ReceiveForChild(std::uint8_t* buffer, std::size_t size) {
    return Receive(buffer, size);
  }
  // After a Receive that gave nothing: true when it did take bytes off the line, none of them
  // the caller's own (telnet commands, the start of a character). Those are still the caller's
  // traffic, which the door's flood guard counts; a line that gave nothing and took nothing has
  // nothing waiting.
  virtual bool ReceiveTookBytes() { return false; }
  virtual std::size_t SendForChild(const std::uint8_t* data, std::size_t size, int timeoutMs) {
    return Send(data, size, timeoutMs);
  }
  // Every kind of line relays through the same socket pair (child_relay).
  std::unique_ptr<LineRelay> RelayForChild() override;
};

class LineOpener {
 public:
  virtual ~LineOpener() = default;
  // Port 1-4. Null, with the reason in error, when the line cannot be opened.
  virtual std::unique_ptr<Line> Open(int port, std::string& error) = 0;
  // The descriptor the BBS left open for the door (DOOR32.SYS), with telnet or without. Null,
  // with the reason, when it is no open descriptor, a directory or a regular file, or is the
  // terminal the door draws on.
  virtual std::unique_ptr<Line> OpenHandle(int fd, bool telnet, std::string& error) = 0;
};

// TARVEX_COMn names the line: a device path, "stdio", "fd:N", or a port or socket the door
// connects to ("tcp:HOST:PORT", "unix:PATH"); by default /dev/ttyS<n-1>.
// TARVEX_TELNET=1 beside it makes the door speak telnet on that line.
LineOpener& RealLineOpener();
// The sysop names the line of the port: TARVEX_COMn is set (and not empty).
bool LineNamed(int port);
// Whether the door speaks telnet on a line, as the sysop says with TARVEX_TELNET: "1" on, "0"
// off, anything else (unset) the line's own default.
bool TelnetWanted(bool byDefault);
// True when the line of any port (TARVEX_COMn, or the default device) is the terminal the door
// was started on: "stdio"; a descriptor fd:N that is the door's controlling terminal or the
// same terminal as descriptor 0 or 1, whatever name it was opened by (fd:0, a descriptor opened
// through /dev/tty); a path naming that terminal (/dev/tty, the door's own /dev/pts/N). The door
// then runs headless, so that the caller's bytes are never taken as the sysop's keys.
bool LineIsDoorsTerminal();

// The program's opener of lines, installed at start by main (the real one) or by a test (a
// fake).
struct Lines {
  LineOpener* opener = nullptr;
};

Lines& TheLines();
void InstallLines(const Lines& lines);

}  // namespace tarvex
