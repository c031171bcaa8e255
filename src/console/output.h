#pragma once
// Output, prompt and key-choice helpers on which every screen is built.
#include <cstdint>
#include <string>

namespace tarvex {

void Print(const std::string& text);
void PrintLine(const std::string& text);
// The text in that foreground colour on black.
void PrintInColor(int foreground, const std::string& text);
void NewLine();
void NewLines(int count);
void PrintRepeated(const std::string& text, int count);
void NewPage();
std::string PadLeft(const std::string& text, int width);
std::string PadRight(const std::string& text, int width);
std::string CenterText(const std::string& text);
std::string UpperText(const std::string& text);
// Waits (DoorReadKey) for a key of the allowed set, compared after upper-casing; gives the key
// as stored in the set and its 1-based position there.
int ChooseKey(std::uint8_t& key, const std::string& allowed);
void LocalColorRed();
void LocalColorBlue();

}  // namespace tarvex
