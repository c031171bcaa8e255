/*
 * Builds the lines of the main menus' ANSI box as strings; only AnnounceChoice writes to the
 * caller. Two items make a pair, which is wrapped into a row, and each box line is 42 columns
 * wide.
 */
#include "door/menu_box.h"

#include "console/output.h"
#include "doorkit/console.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

// Moves 19 columns right, so it lands on column 20 only from column 1.
const std::string kToColumn20 = "\x1b[19C";
const std::string kBlue = "\x1b[44m";

}  // namespace

std::string AnsiMenuItem(char letter, const std::string& label) {
  return "\x1b[1;33;44m[\x1b[37m" + std::string(1, letter) + "\x1b[33m]" + kBlue + " " +
         "\x1b[30;46m" + label;
}

std::string AnsiMenuRow(const std::string& inner) {
  return kToColumn20 + "\xdb" + kBlue + inner + kBlue + " \x1b[0m\xdb";
}

// Labels must be 14 characters long: 1 + 18 + 2 + 18 and the row's closing blank fill the 40
// columns between the edges.
std::string AnsiMenuPair(char left, const std::string& leftLabel, char right,
                         const std::string& rightLabel) {
  return AnsiMenuRow(" " + AnsiMenuItem(left, leftLabel) + kBlue + "  " +
                     AnsiMenuItem(right, rightLabel));
}

std::string AnsiMenuEmptyRow() {
  return kToColumn20 + "\xdb" + kBlue + std::string(40, ' ') + "\x1b[40m\xdb";
}

std::string AnsiMenuTop() { return kToColumn20 + std::string(42, '\xdc'); }

std::string AnsiMenuBottom() { return kToColumn20 + std::string(42, '\xdf'); }

void AnnounceChoice(const std::string& word) {
  PrintLine(word);
  DoorPause(250);
}

}  // namespace tarvex
