#include "setup/setup_screen.h"

#include "screen/text_screen.h"

namespace tarvex {

namespace {

// Code page 437's single-line box characters.
constexpr std::uint8_t kHorizontal = 0xC4;
constexpr std::uint8_t kVertical = 0xB3;
constexpr std::uint8_t kTopLeft = 0xDA;
constexpr std::uint8_t kTopRight = 0xBF;
constexpr std::uint8_t kBottomLeft = 0xC0;
constexpr std::uint8_t kBottomRight = 0xD9;

// A frame lit from the top left looks raised when its top and left are dark and its bottom and
// right light, sunken the other way round. The corners take the colour of their side.
struct Frame {
  int left, top, right, bottom;
  std::uint8_t leftSide, rightSide, topEdge, bottomEdge;
};

constexpr Frame kFrames[] = {
    {15, 5, 66, 17, kSetupDarkGrey, kSetupWhite, kSetupDarkGrey, kSetupWhite},  // the panel
    {17, 6, 64, 8, kSetupDarkGrey, kSetupWhite, kSetupWhite, kSetupDarkGrey},   // answer box
    {17, 10, 64, 16, kSetupWhite, kSetupDarkGrey, kSetupDarkGrey, kSetupWhite}, // message box
};

constexpr const char* kMarker = "\xaf\xaf";
constexpr const char* kTitle = "                   TARVEX Setup                   ";

void Put(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  ScreenSetCell(column, row, Cell{character, attribute});
}

void DrawFrame(const Frame& f) {
  for (int column = f.left + 1; column < f.right; ++column) {
    Put(column, f.top, kHorizontal, f.topEdge);
    Put(column, f.bottom, kHorizontal, f.bottomEdge);
  }
  for (int row = f.top + 1; row < f.bottom; ++row) {
    Put(f.left, row, kVertical, f.leftSide);
    Put(f.right, row, kVertical, f.rightSide);
  }
  Put(f.left, f.top, kTopLeft, f.leftSide);
  Put(f.left, f.bottom, kBottomLeft, f.leftSide);
  Put(f.right, f.top, kTopRight, f.rightSide);
  Put(f.right, f.bottom, kBottomRight, f.rightSide);
}

}  // namespace

void WriteAt(int column, int row, const std::string& text) {
  ScreenGotoXY(column, row);
  for (char c : text) ScreenPutChar(static_cast<std::uint8_t>(c));
}

void DrawSetupPanel() {
  ResetScreen();
  LocalScreen.attribute = kSetupDarkGrey;
  const Frame& panel = kFrames[0];
  for (int row = panel.top; row <= panel.bottom; ++row)
    for (int column = panel.left; column <= panel.right; ++column)
      Put(column, row, ' ', kSetupDarkGrey);
  for (const Frame& frame : kFrames) DrawFrame(frame);
  WriteAt(19, kAnswerRow, kMarker);
  LocalScreen.attribute = kSetupBlack;
  WriteAt(16, 9, kTitle);
}

}  // namespace tarvex
