#pragma once
// Line input with a length limit.
#include <string>

namespace tarvex {

void InputText(std::string& text, int maxLength);
void InputUpper(std::string& text, int maxLength);
// As InputText, for an answer the door offers: the line starts with text as it was given (cut
// to maxLength), written as if typed, so Enter takes it and Backspace or Ctrl-U take it back.
// Code-page-437 letters and signs (128-255) are taken too, for a caller looking for a word
// that has them.
void InputAnswer(std::string& text, int maxLength);

}  // namespace tarvex
