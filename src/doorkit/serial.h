#pragma once
// The serial driver over the platform's Line: a 1024-byte receive ring filled by ComPoll (the
// stand-in for the receive interrupt), XON/XOFF filtered and obeyed, CTS and the two-minute
// give-up on sends, carrier from the line. Owned state: serial.cpp.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex {

class Line;

inline constexpr int kRingSize = 1024;

void ComOpen(int port);
// The descriptor the BBS left open as the caller's line (DOOR32.SYS), with telnet or without;
// one that is no usable line ends the program with a start-up message that names the handle
// and the drop file (dropFile) that gave it.
void ComOpenHandle(int fd, bool telnet, const std::string& dropFile);
void ComClose();
void ComConfigure(std::int32_t speed, int dataBits, int parity, int stopBits);
void ComSetSpeed(std::int32_t speed);
void ComSetLineFormat(int dataBits, int parity, int stopBits);
bool ComByteReady();
// Oldest byte of the ring, or -1 when it is empty; never blocks.
int ComReceiveByte();
// The byte offset places after the oldest in the ring, or -1 when the ring holds fewer; takes
// nothing.
int ComPeekByte(int offset);
// Queues the byte for the caller; a full queue is written first.
void ComSendByte(std::uint8_t b);
// The same for count bytes: queued as ComSendByte would queue them one by one, so the writes
// the line sees are the same.
void ComSendBytes(const std::uint8_t* bytes, std::size_t count);
// Writes what is queued, reading the caller's bytes meanwhile (XON/XOFF obeyed, a flood beyond
// the ring dropped and counted) and giving up on a lost carrier. Called before every wait,
// pause and child program; ComClose writes the rest.
void ComFlush();
// Caller bytes lost because the ring was full while output waited.
std::uint32_t ComOverruns();
bool ComCarrier();
// Moves what the line has waiting into the ring (as much as fits; the rest stays queued in
// the kernel), handling XON/XOFF. Called by every wait before it looks at the ring.
void ComPoll();
bool ComIsOpen();
// The open line, or null: what a wait watches and what a child program gets as descriptor 3.
Line* ComLine();
// Sleeps until a byte from the caller is waiting, the line hangs up or an end signal arrives,
// for at most the time given. A local key already waiting does not cut it short (that would
// make every pass return at once): then it sleeps one tick.
void ComWaitForCaller(int milliseconds);
// Throws away what the caller sends until the line has been quiet for quietMs, for at most
// maxMs in all, and ends an XOFF pause: after a file transfer the caller's terminal may still
// send protocol frames, which are neither keys nor flow control for the door.
void ComPurgeInput(int quietMs, int maxMs);
// Changes of the 18.2 Hz tick from one count to a later one; the count starts again at
// midnight, which counts as one change.
int TickChanges(std::uint32_t from, std::uint32_t to);
// For tests: closes without touching the line and empties the ring.
void ResetSerial();

}  // namespace tarvex
