/*
 * Reads one line from the caller key by key, echoing what it stores. The entry points share one
 * loop and differ in case, offered text, high bytes and the closing line end. The caller's string
 * changes only once Enter or Ctrl-N ends the line.
 */
#include "console/line_input.h"

#include <cstdint>

#include "console/output.h"
#include "doorkit/keywait.h"
#include "doorkit/text.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kCtrlN = 14;
constexpr std::uint8_t kCtrlU = 21;
constexpr std::uint8_t kCtrlX = 24;

// The one line editor: printable characters are stored and echoed up to maxLength, backspace
// and the whole-line erase rub out with backspace-space-backspace, Enter (or Ctrl-N) ends.
void EditLine(std::string& text, int maxLength, bool keepCase, bool endLine,
              const std::string& offered = "", bool highBytes = false) {
  static const std::string kRubOut = "\b \b";
  const int limit = maxLength < int(kMaxText) ? maxLength : int(kMaxText);
  // The test comes first because a negative limit would become a huge length. With a limit of 0 or
  // less, no key is stored.
  std::string line = limit > 0 ? offered.substr(0, std::size_t(limit)) : std::string();
  if (!line.empty()) Print(line);
  for (;;) {
    std::uint8_t key = DoorReadKey();
    if (!keepCase && key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
    if ((key >= 32 && key <= 126) || (highBytes && key >= 128)) {
      if (static_cast<int>(line.size()) < limit) {
        line.push_back(static_cast<char>(key));
        Print(std::string(1, static_cast<char>(key)));
      }
    } else if (key == kBackspace) {
      // Nothing is rubbed out on an empty line, so the prompt in front stays whole.
      if (!line.empty()) {
        Print(kRubOut);
        line.pop_back();
      }
    } else if (key == kCtrlU || key == kCtrlX) {
      while (!line.empty()) {
        line.pop_back();
        Print(kRubOut);
      }
    }
    if (key == kEnter || key == kCtrlN) break;
  }
  text = line;
  if (endLine) NewLine();
}

}  // namespace

void InputText(std::string& text, int maxLength) { EditLine(text, maxLength, true, true); }

void InputUpper(std::string& text, int maxLength) { EditLine(text, maxLength, false, false); }

void InputAnswer(std::string& text, int maxLength) {
  // The same string is offer and result, which works because EditLine edits a copy and assigns it
  // last.
  EditLine(text, maxLength, true, true, text, true);
}

}  // namespace tarvex
