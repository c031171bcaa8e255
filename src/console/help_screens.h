#pragma once
// The four built-in help pages (H in both menus and at the browse prompt).
#include <string>

namespace tarvex {

void HelpScreens();
void HelpLine(const std::string& text);
void HelpPrompt(const std::string& text);

}  // namespace tarvex
