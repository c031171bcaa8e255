#pragma once
// TVSETUP's one screen: the framed panel with the answer field and the message box, drawn on the
// local text screen. Positions are (column, row), both from 1.
#include <cstdint>
#include <string>

namespace tarvex {

// Everything TVSETUP writes stands on light grey.
inline constexpr std::uint8_t kSetupDarkGrey = 0x78;
inline constexpr std::uint8_t kSetupWhite = 0x7F;
inline constexpr std::uint8_t kSetupBlack = 0x70;

// Where the answer is typed: the field runs from here to column 63.
inline constexpr int kAnswerColumn = 21;
inline constexpr int kAnswerRow = 7;
// The column of the question texts in the message box (rows 11 to 15).
inline constexpr int kMessageColumn = 18;

// Clears the screen in the colours the program starts with and draws the panel.
void DrawSetupPanel();

// Writes the code-page-437 text from (column, row) in the current colour.
void WriteAt(int column, int row, const std::string& text);

}  // namespace tarvex
