#pragma once
// The caller's bytes as keys. Some of what a caller's terminal sends is not a key: the line end
// after a CR (telnet terminals send CR NUL or CR LF for one Enter, raw TCP clients CR LF), and,
// after a file transfer, the late frames of the caller's receiver (a Zmodem header such as the
// closing "**" CAN "B08...", and CAN bytes). Owned state: caller_keys.cpp.

namespace tarvex {

// The oldest key in the receive ring, passing over the bytes that are not keys; -1 when the
// ring holds none.
int TakeCallerKey();
// Called after a transfer: for about a minute (a Zmodem receiver repeats its closing frame for
// some 20 seconds) protocol frames and CAN bytes are dropped whole.
void WatchForTransferLeftovers();

// For tests.
void ResetCallerKeys();

}  // namespace tarvex
