#include "setup/answer_input.h"

#include <cstdint>

#include "screen/local_key_wait.h"
#include "screen/text_screen.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kDelete = 127;

// Where the answer's character at index stands: a long answer runs on past the right edge of
// the screen into the next row, as the echo does.
void CursorTo(int startColumn, int startRow, int index) {
  const int cell = startColumn - 1 + index;
  LocalScreen.cursorColumn = cell % kScreenColumns + 1;
  LocalScreen.cursorRow = startRow + cell / kScreenColumns;
}

// Rubs out the last character, also when it stands on the row below the field.
void RubOut(std::string& answer, int startColumn, int startRow) {
  answer.pop_back();
  const int index = static_cast<int>(answer.size());
  CursorTo(startColumn, startRow, index);
  ScreenPutChar(' ');
  CursorTo(startColumn, startRow, index);
}

}  // namespace

bool ReadAnswer(Terminal& terminal, std::string& answer) {
  const int startColumn = LocalScreen.cursorColumn;
  const int startRow = LocalScreen.cursorRow;
  answer.clear();
  while (true) {
    LocalKey key;
    if (WaitForLocalKey(terminal, LocalScreen, key) != LocalKeyWait::Key) return false;
    if (key.character == 0) continue;  // an extended key: nothing to edit with
    switch (key.character) {
      case kCtrlC:
        return false;
      case kEnter:
        return true;
      case kBackspace:
        if (!answer.empty()) RubOut(answer, startColumn, startRow);
        break;
      case kEscape:
        while (!answer.empty()) RubOut(answer, startColumn, startRow);
        break;
      default:
        // Control codes are keys, not text; code page 437's upper half is text.
        if (key.character < 32 || key.character == kDelete) break;
        if (static_cast<int>(answer.size()) >= kAnswerMax) break;
        answer.push_back(static_cast<char>(key.character));
        ScreenPutChar(key.character);
        break;
    }
  }
}

}  // namespace tarvex
