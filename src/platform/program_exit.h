#pragma once
// The one way the program ends. EndProgram throws ProgramExit; only main catches it, runs
// ShutdownDoorKit once, gives the terminal back and returns the code.

namespace tarvex {

struct ProgramExit {
  int code;
};

// Codes of run-time input/output errors besides the operating system's error numbers.
inline constexpr int kShortRead = 100;
inline constexpr int kShortWrite = 101;

[[noreturn]] void EndProgram(int code);

// A file operation failed: ends the program with the error number as exit code.
[[noreturn]] void RunTimeError(int errorNumber);

}  // namespace tarvex
