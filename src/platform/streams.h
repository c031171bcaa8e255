#pragma once
// The standard streams of a command-line program.
namespace tarvex {

// Standard error is a terminal: progress lines are for a person watching, not for a log.
bool StandardErrorIsTerminal();

}  // namespace tarvex
