#pragma once
// Pieces of the two main menus' boxes and their choices.
#include <string>

namespace tarvex {

// One item of an ANSI box: bold yellow brackets, the letter in white, the label black on cyan.
std::string AnsiMenuItem(char letter, const std::string& label);
// A row of the ANSI box from column 20: the edge block, the blue inside, the edge block.
std::string AnsiMenuRow(const std::string& inner);
// Two items side by side, as the rows of both menus hold them.
std::string AnsiMenuPair(char left, const std::string& leftLabel, char right,
                         const std::string& rightLabel);
std::string AnsiMenuEmptyRow();
std::string AnsiMenuTop();
std::string AnsiMenuBottom();
// A choice is confirmed by its word and a short pause.
void AnnounceChoice(const std::string& word);

}  // namespace tarvex
