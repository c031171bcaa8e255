#pragma once
// A caller's line that speaks telnet: the door's bytes go out with 0xFF doubled, the caller's
// come in with every telnet command taken out, and the door's opening negotiation goes first.
// A child program gets a relay through ReceiveForChild and SendForChild.
#include <memory>

#include "line/line.h"

namespace tarvex {

std::unique_ptr<Line> TelnetLine(std::unique_ptr<Line> line);

}  // namespace tarvex
