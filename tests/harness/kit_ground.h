#pragma once
// Ground for tests of one piece of the door kit or the console on the fakes: the kit's records
// reset, the work window of rows 1-23 as after start-up, a caller "Ann Caller" whose time
// starts now, and the code under test run until it returns or ends the program (ExitCodeOf).
#include <cstdint>
#include <string>

#include "harness/exit_code.h"
#include "harness/fakes.h"

namespace tarvex {

// Resets the session, line, console and screen records and the end signal, then installs the
// fakes.
void SetUpKitGround(FakePlatform& fakes);
// Closes the line and clears the end signal, so that nothing is left for the next test.
void TearDownKitGround();
// A caller on line on COM1 at the speed.
void CallerOnLine(std::int32_t speed = 19200);
// Some row of the local screen holds the text.
// What the caller received: the door's queued output is written first.
const std::string& CallerReceived(FakePlatform& fakes);

// Forgets what the caller received so far, the door's queued output included.
void ForgetSent(FakePlatform& fakes);

bool ScreenShows(const std::string& text);

}  // namespace tarvex
