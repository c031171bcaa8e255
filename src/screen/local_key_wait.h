#pragma once
// Waiting for the sysop's next key on the terminal alone, for a program that has no caller's line
// and no session to watch (TVSETUP).
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace tarvex {

enum class LocalKeyWait {
  Key,        // a key was typed
  HungUp,     // the terminal has gone (or there is no keyboard at all)
  EndSignal,  // SIGHUP or SIGTERM arrived
};

// Blocks until a key, a hang-up of the terminal or an end signal; the screen is drawn before
// every wait, so that it is whole again after a resize of the window.
LocalKeyWait WaitForLocalKey(Terminal& terminal, const TextScreen& screen, LocalKey& key);

}  // namespace tarvex
