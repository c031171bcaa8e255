/*
 * Keeps the title picture as one list of coloured pieces and renders it in two ways. The plain
 * form lays the pieces over a grid of blanks and drops the colours; the ANSI form writes each
 * piece at its own cursor position. In both, a later piece covers an earlier one, so the order of
 * the list matters. TitleScreen picks the form by the session's graphics flag, prints it and waits
 * for a key.
 */
#include "door/title_screen.h"

#include <cstdint>

#include "console/output.h"
#include "doorkit/keywait.h"
#include "doorkit/session.h"
#include "platform/cp437.h"

namespace tarvex {

namespace {

// One run of the picture in one colour. Lines count from the top of the plain picture; the
// ANSI picture stands two rows lower.
struct Piece {
  int line;
  int column;
  const char* colour;  // the SGR parameters for ANSI callers
  std::string text;    // code page 437
};

constexpr int kPictureLines = 16;
constexpr int kPictureColumns = 79;
constexpr int kAnsiRowOffset = 2;

// The dim colours start with 0 to switch off the bold that a piece before them may have left on.
constexpr const char* kFrameColour = "1;37";
constexpr const char* kNameColour = "0;32";
constexpr const char* kCaseColour = "0;37";
constexpr const char* kScreenColour = "1;32";
constexpr const char* kCableColour = "0;36";
constexpr const char* kRedLamp = "1;31";
constexpr const char* kGreenLamp = "1;32";

// The case goes in first, since the screen texts and lamps overwrite blanks inside it. A screen
// text starts one blank inside a 16-column screen, so it must not exceed 15 characters.
void AddComputer(std::vector<Piece>& pieces, int column, const char* screen1, const char* screen2) {
  static const char* const kCase[] = {
      "┌────────────────────┐",
      "│ ┌────────────────┐ │",
      "│ │                │ │",
      "│ │                │ │",
      "│ │                │ │",
      "│ └────────────────┘ │",
      "└─────────┬┬─────────┘",
      "   ┌──────┴┴──────┐",
      "┌──┴──────────────┴──┐",
      "│ ▄▄▄▄ ▄▄▄▄          │",
      "└────────────────────┘",
      "  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
  };
  constexpr int kFirstLine = 5;
  for (int i = 0; i < 12; ++i) pieces.push_back({kFirstLine + i, column, kCaseColour, Utf8ToCp437(kCase[i])});
  pieces.push_back({kFirstLine + 2, column + 4, kScreenColour, screen1});
  pieces.push_back({kFirstLine + 3, column + 4, kScreenColour, screen2});
  pieces.push_back({kFirstLine + 9, column + 17, kRedLamp, Utf8ToCp437("■")});
  pieces.push_back({kFirstLine + 9, column + 19, kGreenLamp, Utf8ToCp437("■")});
}

std::vector<Piece> TitlePieces() {
  std::vector<Piece> pieces = {
      {1, 26, kFrameColour, Utf8ToCp437("╔════════════════════════════╗")},
      {2, 26, kFrameColour, Utf8ToCp437("║                            ║")},
      {2, 35, kNameColour, "Tarvex v1.0"},
      {3, 26, kFrameColour, Utf8ToCp437("╚════════════════════════════╝")},
  };
  AddComputer(pieces, 1, "ATDT 555-1234", "CONNECT 2400");
  // The cable fills the gap exactly: the left computer covers columns 1 to 22, the cable 23 to 57,
  // the right computer 58 to 79.
  pieces.push_back({14, 23, kCableColour, std::string(35, static_cast<char>(0xC4))});
  AddComputer(pieces, 58, "C:\\>TARVEX10", "");
  return pieces;
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::vector<std::string> PlainTitleLines() {
  std::vector<std::string> lines(kPictureLines, std::string(kPictureColumns, ' '));
  for (const Piece& piece : TitlePieces()) {
    lines[piece.line - 1].replace(piece.column - 1, piece.text.size(), piece.text);
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  lines.push_back(std::string(32, ' ') + "[Press Any Key]");
  return lines;
}

std::vector<std::string> AnsiTitleTexts() {
  // Black is set before the clearing, as many terminals fill the cleared screen with the current
  // background.
  std::vector<std::string> texts = {"\x1b[40m\x1b[2J"};
  for (const Piece& piece : TitlePieces()) {
    texts.push_back(CursorTo(piece.line + kAnsiRowOffset, piece.column) + "\x1b[" + piece.colour +
                    "m" + piece.text);
  }
  // The closing move left: an ANSI terminal stops it at column 1, whatever the column.
  texts.push_back(CursorTo(21, 33) + "\x1b[0;36m[\x1b[32mPress Any Key\x1b[36m]\x1b[0m\x1b[255D");
  return texts;
}

void TitleScreen() {
  if (DoorSession.graphics) {
    for (const std::string& text : AnsiTitleTexts()) Print(text);
  } else {
    for (const std::string& line : PlainTitleLines()) PrintLine(line);
  }
  DoorReadKey();
}

}  // namespace tarvex
