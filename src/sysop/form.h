#pragma once
// Pieces the maintenance screens are drawn from: a choice letter in brackets, a form line of
// letter, label and value.
#include <string>

namespace tarvex {

// "[" in white, the letter in yellow, "]" in white.
void PrintChoiceLetter(char letter);
// The bracketed letter, the label in cyan, the value in white, ended by a line end.
void PrintFormLine(char letter, const std::string& label, const std::string& value);
// "Input [LETTERS] ": the word in yellow, the letters in cyan between white brackets; no line
// end, white left for what follows.
void PrintInputPrompt(const std::string& letters);
// A plain pause on the local machine; typed keys stay queued.
void Pause(int milliseconds);

}  // namespace tarvex
