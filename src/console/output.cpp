#include "console/output.h"

#include "doorkit/console.h"
#include "doorkit/keywait.h"
#include "doorkit/text.h"
#include "screen/text_screen.h"

namespace tarvex {

namespace {

std::string Spaces(int count) { return std::string(count > 0 ? count : 0, ' '); }

}  // namespace

void Print(const std::string& text) { DoorWrite(text); }

void PrintLine(const std::string& text) { DoorWriteLine(text); }

void PrintInColor(int foreground, const std::string& text) {
  DoorSetColor(foreground, 0);
  Print(text);
}

void NewLine() { PrintLine(""); }

void NewLines(int count) {
  for (int i = 0; i < count; ++i) NewLine();
}

void PrintRepeated(const std::string& text, int count) {
  std::string repeated;
  for (int i = 0; i < count && repeated.size() < kMaxText; ++i) repeated += text;
  Print(CappedText(std::move(repeated)));
}

void NewPage() {
  DoorSetColor(15, 0);
  DoorClearScreen();
}

// The padding is one space wider than the width asked for: a column of numbers padded this way
// always keeps a blank in front of it.
std::string PadLeft(const std::string& text, int width) {
  const int length = static_cast<int>(text.size());
  if (length > width) return text;
  return CappedText(Spaces(width - length + 1) + text);
}

std::string PadRight(const std::string& text, int width) {
  const int length = static_cast<int>(text.size());
  if (length >= width) return text;
  return CappedText(text + Spaces(width - length));
}

std::string CenterText(const std::string& text) {
  const int n = 40 - static_cast<int>(text.size()) / 2;
  if (n <= 0) return text;
  return CappedText(Spaces(n) + text);
}

std::string UpperText(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

int ChooseKey(std::uint8_t& key, const std::string& allowed) {
  for (;;) {
    std::uint8_t c = DoorReadKey();
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    key = c;
    const std::size_t at = allowed.find(static_cast<char>(c));
    if (at != std::string::npos) return static_cast<int>(at) + 1;
  }
}

// Only the local screen's colour changes; the caller's terminal catches up with the next colour
// sequence the console sends.
void LocalColorRed() { LocalScreen.attribute = 4; }

void LocalColorBlue() { LocalScreen.attribute = 1; }

}  // namespace tarvex
