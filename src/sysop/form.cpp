#include "sysop/form.h"

#include "console/output.h"
#include "doorkit/console.h"
#include "platform/platform.h"

namespace tarvex {

void PrintChoiceLetter(char letter) {
  DoorSetColor(15, 0);
  Print("[");
  DoorSetColor(14, 0);
  Print(std::string(1, letter));
  DoorSetColor(15, 0);
  Print("]");
}

void PrintFormLine(char letter, const std::string& label, const std::string& value) {
  PrintChoiceLetter(letter);
  DoorSetColor(3, 0);
  Print(label);
  DoorSetColor(15, 0);
  PrintLine(value);
}

void PrintInputPrompt(const std::string& letters) {
  DoorSetColor(14, 0);
  Print("Input ");
  DoorSetColor(15, 0);
  Print("[");
  DoorSetColor(3, 0);
  Print(letters);
  DoorSetColor(15, 0);
  Print("] ");
}

void Pause(int milliseconds) { DoorPause(milliseconds); }

}  // namespace tarvex
