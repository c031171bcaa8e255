#pragma once
// Line input with a length limit.
#include <string>

namespace tarvex {

void InputText(std::string& text, int maxLength);
void InputUpper(std::string& text, int maxLength);

}  // namespace tarvex
