#pragma once
// The mirrored console: every byte goes to the local screen through the ANSI interpreter and,
// when a caller is on line, to the caller through ComSendByte. Owned state (the interpreter's
// sequence buffer and saved cursor): console.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "screen/text_screen.h"

namespace tarvex {

void DoorWrite(const std::string& text);
void DoorWriteLine(const std::string& text);
void DoorSetColor(int foreground, int background);
void DoorClearScreen();
void DoorGotoXY(int column, int row);
// A plain pause; what was written reaches the caller first.
void DoorPause(int milliseconds);
int CurrentForeground();
int CurrentBackground();

void LocalWrite(const std::string& text);
void LocalPutChar(std::uint8_t c);
std::string AnsiColorSequence(int attribute);
void RemoteWrite(const std::string& text);

// Absolute 1-based inclusive rectangles of the local screen.
void SaveScreenRect(int left, int top, int right, int bottom, std::vector<Cell>& buffer);
void RestoreScreenRect(int left, int top, int right, int bottom, const std::vector<Cell>& buffer);

// For tests: empties the interpreter's sequence and sets the saved cursor to 1,1.
void ResetConsole();

}  // namespace tarvex
