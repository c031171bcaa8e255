/*
 * Bytes given to Feed queue in pending_, and Step takes one character, control code or escape
 * sequence at a time from the front. Escape, ControlSequence and DrawUtf8 turn it into calls of
 * Draw, LineFeed, MoveTo, EraseCells and the scrolls, which work on the grid Grid() picks and on
 * one shared cursor, wrap flag and scroll region. A handler that returns 0 has changed nothing and
 * wants more bytes, so a sequence may be split anywhere between calls. Rows and columns count from
 * 0 inside the class and from 1 in its public methods.
 */
#pragma once
// What an xterm window shows of the bytes a program writes to it: the grid of characters (no
// colours), kept up to date as the bytes come. It understands what curses sends for
// TERM=xterm: cursor moves, erasing, inserting and deleting, scroll regions, repeat, the
// alternate screen and UTF-8 text; colour, mode and title sequences change nothing here.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::e2e {

class XtermScreen {
 public:
  // Where ESC[2J leaves the cursor: VT100 and xterm keep it where it was; ANSI.SYS and the BBS
  // terminals (SyncTERM and the like) put it at the top left.
  enum class ClearRule { StaysPut, Homes };

  // Both sizes must be at least 1, as Draw writes to the cursor's cell unchecked. Blank() reads
  // rows_ and columns_, so these must stay declared before the grids.
  XtermScreen(int rows, int columns, ClearRule clearRule = ClearRule::StaysPut)
      : rows_(rows),
        columns_(columns),
        clearRule_(clearRule),
        bottom_(rows - 1),
        main_(Blank()),
        alternate_(Blank()) {}

  // Takes the next bytes; a sequence cut at the end waits for the rest.
  void Feed(const std::string& bytes) {
    pending_ += bytes;
    std::size_t at = 0;
    while (at < pending_.size()) {
      const std::size_t used = Step(at);
      if (used == 0) break;  // incomplete: keep it for the next bytes
      at += used;
    }
    pending_.erase(0, at);
  }

  // Row 1 to rows, all its columns, as UTF-8.
  std::string Row(int row) const {
    std::string text;
    // row must be 1 to rows_. One cell can give up to four bytes, so an offset in the text is not
    // a column.
    for (char32_t c : Grid()[row - 1]) AppendUtf8(text, c);
    return text;
  }

  // The row without the blanks at its end.
  std::string RowTrimmed(int row) const {
    std::string text = Row(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so all is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // The first row (1-based) that holds the text, or 0.
  int RowShowing(const std::string& text) const {
    // Rows are searched one by one, so text that wrapped onto a second row is not found.
    for (int row = 1; row <= rows_; ++row)
      if (Row(row).find(text) != std::string::npos) return row;
    return 0;
  }

  bool Shows(const std::string& text) const { return RowShowing(text) != 0; }

  std::string All() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) text += RowTrimmed(row) + "\n";
    return text;
  }

  bool OnAlternateScreen() const { return onAlternate_; }
  int CursorRow() const { return row_ + 1; }
  int CursorColumn() const { return column_ + 1; }

 private:
  using Grid_ = std::vector<std::vector<char32_t>>;

  int rows_;
  int columns_;
  ClearRule clearRule_;
  int row_ = 0;
  int column_ = 0;
  bool wrapPending_ = false;  // the last column was written: the next character wraps
  int top_ = 0;               // scroll region, 0-based, inclusive
  int bottom_;
  char32_t last_ = ' ';  // the last character drawn, for repeat
  // One slot serves ESC 7, ESC[s and the switch to the alternate screen; the latest save wins.
  std::pair<int, int> saved_{0, 0};
  bool onAlternate_ = false;
  Grid_ main_;
  Grid_ alternate_;
  std::string pending_;

  Grid_ Blank() const {
    return Grid_(std::size_t(rows_), std::vector<char32_t>(std::size_t(columns_), U' '));
  }
  Grid_& Grid() { return onAlternate_ ? alternate_ : main_; }
  const Grid_& Grid() const { return onAlternate_ ? alternate_ : main_; }

  static void AppendUtf8(std::string& text, char32_t c) {
    // The range picks one to four bytes: U+2500 splits into 2, 14 and 00 (hex), giving E2 94 80.
    if (c < 0x80) {
      text.push_back(char(c));
    } else if (c < 0x800) {
      text.push_back(char(0xC0 | (c >> 6)));
      text.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      text.push_back(char(0xE0 | (c >> 12)));
      text.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      text.push_back(char(0x80 | (c & 0x3F)));
    } else {
      text.push_back(char(0xF0 | (c >> 18)));
      text.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      text.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      text.push_back(char(0x80 | (c & 0x3F)));
    }
  }

  int Clamp(int value, int low, int high) const {
    return value < low ? low : value > high ? high : value;
  }

  void MoveTo(int row, int column) {
    row_ = Clamp(row, 0, rows_ - 1);
    column_ = Clamp(column, 0, columns_ - 1);
    // A wrap left pending would send the next character to the following row instead of the place
    // just chosen.
    wrapPending_ = false;
  }

  // Rows first..last move up by count inside them; new rows are blank.
  void ScrollUp(int first, int last, int count) {
    Grid_& grid = Grid();
    for (int n = 0; n < count; ++n) {
      // Copies from the top so that no row is overwritten before it is read: with 2 to 4, row 3
      // goes to 2, then 4 to 3, and 4 is blanked. ScrollDown copies from the bottom for the same
      // reason.
      for (int row = first; row < last; ++row) grid[row] = grid[row + 1];
      grid[last].assign(std::size_t(columns_), U' ');
    }
  }

  void ScrollDown(int first, int last, int count) {
    Grid_& grid = Grid();
    for (int n = 0; n < count; ++n) {
      for (int row = last; row > first; --row) grid[row] = grid[row - 1];
      grid[first].assign(std::size_t(columns_), U' ');
    }
  }

  void LineFeed() {
    wrapPending_ = false;
    // Only a cursor on the bottom margin scrolls; below the region it goes down to the screen's
    // last row and stays there. The column is kept; \r or a caller such as Draw resets it.
    if (row_ == bottom_)
      ScrollUp(top_, bottom_, 1);
    else if (row_ < rows_ - 1)
      ++row_;
  }

  void Draw(char32_t c) {
    // Writing column 80 of 80 leaves the cursor there, and the next character does the wrap. A
    // \r\n in between clears the flag, so a full row is not followed by an empty one.
    if (wrapPending_) {
      column_ = 0;
      LineFeed();
    }
    Grid()[row_][column_] = c;
    last_ = c;
    if (column_ == columns_ - 1)
      wrapPending_ = true;
    else
      ++column_;
  }

  void EraseCells(int row, int from, int to) {
    for (int column = from; column <= to && column < columns_; ++column) Grid()[row][column] = U' ';
  }

  // One UTF-8 character at `at`: its length, 0 when cut off.
  std::size_t DrawUtf8(std::size_t at) {
    const auto lead = static_cast<unsigned char>(pending_[at]);
    std::size_t size = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A continuation byte with no lead is used up alone and drawn as U+FFFD.
    if (lead < 0xC0) size = 1;
    if (at + size > pending_.size()) return 0;
    // The mask keeps the lead's own bits: for C3 A9, C3 & 1F is 3, then (3 << 6) | 29 is E9, all
    // in hex.
    char32_t c = size == 1 ? U'\uFFFD' : char32_t(lead & (0x7F >> size));
    for (std::size_t i = 1; i < size; ++i) c = (c << 6) | (pending_[at + i] & 0x3F);
    Draw(c);
    return size;
  }

  // Returns the bytes used, or 0 if more are needed. Unknown sequences must still return their
  // length, since a 0 would make Feed wait on them at every call.
  std::size_t Step(std::size_t at) {
    const auto c = static_cast<unsigned char>(pending_[at]);
    if (c == 0x1b) return Escape(at);
    if (c >= 0x80) return DrawUtf8(at);
    switch (c) {
      case '\r':
        column_ = 0;
        wrapPending_ = false;
        break;
      case '\n':
      case '\v':
      case '\f':
        LineFeed();
        break;
      case '\b':
        if (column_ > 0) --column_;
        wrapPending_ = false;
        break;
      case '\t':
        // From column 3 the stop is (3 / 8 + 1) * 8 = 8; from 79 of 80 columns it would be 80 and
        // is held at 79.
        column_ = Clamp((column_ / 8 + 1) * 8, 0, columns_ - 1);
        wrapPending_ = false;
        break;
      default:
        if (c >= 0x20 && c < 0x7f) Draw(char32_t(c));
        break;  // BEL and other controls show nothing
    }
    return 1;
  }

  std::size_t Escape(std::size_t at) {
    if (at + 1 >= pending_.size()) return 0;
    const char kind = pending_[at + 1];
    switch (kind) {
      case '[':
        return ControlSequence(at);
      case ']': {  // operating system command, up to BEL or ESC backslash
        for (std::size_t i = at + 2; i < pending_.size(); ++i) {
          if (pending_[i] == '\x07') return i - at + 1;
          // An ESC that ends the bytes may be half of the terminator, so the scan returns 0 until
          // the backslash comes.
          if (pending_[i] == '\x1b' && i + 1 < pending_.size() && pending_[i + 1] == '\\')
            return i - at + 2;
        }
        return 0;
      }
      case '(':
      case ')':
      case '*':
      case '+':
      case '#':
        // One more byte belongs to these, as in ESC ( B; left behind, the B would be drawn as
        // text.
        return at + 2 < pending_.size() ? 3 : 0;
      case '7':
        saved_ = {row_, column_};
        break;
      case '8':
        MoveTo(saved_.first, saved_.second);
        break;
      case 'D':
        LineFeed();
        break;
      case 'E':
        column_ = 0;
        LineFeed();
        break;
      case 'M':
        wrapPending_ = false;
        // The mirror of LineFeed: at the top margin the region scrolls down, elsewhere the cursor
        // rises.
        if (row_ == top_)
          ScrollDown(top_, bottom_, 1);
        else if (row_ > 0)
          --row_;
        break;
      case 'c':
        Grid() = Blank();
        top_ = 0;
        bottom_ = rows_ - 1;
        MoveTo(0, 0);
        break;
      default:
        break;  // keypad modes and the like
    }
    return 2;
  }

  std::size_t ControlSequence(std::size_t at) {
    // Parameter bytes lie below 0x40, so ESC[12;5H ends at H, with the body 12;5 and a length of
    // 7.
    std::size_t end = at + 2;
    while (end < pending_.size() && !(pending_[end] >= 0x40 && pending_[end] <= 0x7e)) ++end;
    if (end >= pending_.size()) return 0;
    const std::string body = pending_.substr(at + 2, end - at - 2);
    const char final = pending_[end];
    const std::size_t length = end - at + 1;

    const bool privateMode = !body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '=');
    std::vector<int> numbers;
    bool intermediate = false;
    // -1 marks a parameter left out: ;5 gives -1 and 5. The push after the loop adds the last one,
    // so numbers is never empty.
    int value = -1;
    for (char b : body.substr(privateMode ? 1 : 0)) {
      if (b >= '0' && b <= '9') {
        value = (value < 0 ? 0 : value * 10) + (b - '0');
      } else if (b == ';' || b == ':') {
        numbers.push_back(value);
        value = -1;
      } else {
        intermediate = true;
      }
    }
    numbers.push_back(value);
    // Missing and 0 both take the default, so ESC[H, ESC[0;0H and ESC[1;1H all go to the top left.
    auto number = [&](std::size_t i, int otherwise) {
      return i < numbers.size() && numbers[i] > 0 ? numbers[i] : otherwise;
    };
    auto zeroOr = [&](std::size_t i) {
      return i < numbers.size() && numbers[i] > 0 ? numbers[i] : 0;
    };
    if (intermediate) return length;

    // Private sequences share final letters with the commands below but mean other things, so they
    // must return first: ESC[?1r sets no scroll region.
    if (privateMode) {
      if (body[0] == '?' && (final == 'h' || final == 'l')) {
        for (int mode : numbers)
          if (mode == 1049 || mode == 47 || mode == 1047) SwitchScreen(final == 'h');
      }
      return length;
    }
    switch (final) {
      case 'H':
      case 'f':
        MoveTo(number(0, 1) - 1, number(1, 1) - 1);
        break;
      case 'A':
        MoveTo(row_ - number(0, 1), column_);
        break;
      case 'B':
        MoveTo(row_ + number(0, 1), column_);
        break;
      case 'C':
        MoveTo(row_, column_ + number(0, 1));
        break;
      case 'D':
        MoveTo(row_, column_ - number(0, 1));
        break;
      case 'E':
        MoveTo(row_ + number(0, 1), 0);
        break;
      case 'F':
        MoveTo(row_ - number(0, 1), 0);
        break;
      case 'G':
      case '`':
        MoveTo(row_, number(0, 1) - 1);
        break;
      case 'd':
        MoveTo(number(0, 1) - 1, column_);
        break;
      case 'J': {
        const int mode = zeroOr(0);
        if (mode == 0) {
          EraseCells(row_, column_, columns_ - 1);
          for (int row = row_ + 1; row < rows_; ++row) EraseCells(row, 0, columns_ - 1);
        } else if (mode == 1) {
          for (int row = 0; row < row_; ++row) EraseCells(row, 0, columns_ - 1);
          EraseCells(row_, 0, column_);
        } else {
          for (int row = 0; row < rows_; ++row) EraseCells(row, 0, columns_ - 1);
          if (mode == 2 && clearRule_ == ClearRule::Homes) MoveTo(0, 0);
        }
        break;
      }
      case 'K': {
        const int mode = zeroOr(0);
        if (mode == 0)
          EraseCells(row_, column_, columns_ - 1);
        else if (mode == 1)
          EraseCells(row_, 0, column_);
        else
          EraseCells(row_, 0, columns_ - 1);
        break;
      }
      case 'X':
        EraseCells(row_, column_, column_ + number(0, 1) - 1);
        break;
      case '@': {
        std::vector<char32_t>& line = Grid()[row_];
        // Each blank put in pushes one cell off the end, keeping the row columns_ wide as Draw
        // expects; P does the reverse.
        for (int n = 0; n < number(0, 1); ++n) {
          line.insert(line.begin() + column_, U' ');
          line.pop_back();
        }
        break;
      }
      case 'P': {
        std::vector<char32_t>& line = Grid()[row_];
        for (int n = 0; n < number(0, 1); ++n) {
          line.erase(line.begin() + column_);
          line.push_back(U' ');
        }
        break;
      }
      case 'L':
        // Scrolling from the cursor's row leaves the rows above it and below the region in place;
        // outside the region no row moves.
        if (row_ >= top_ && row_ <= bottom_) ScrollDown(row_, bottom_, number(0, 1));
        column_ = 0;
        break;
      case 'M':
        if (row_ >= top_ && row_ <= bottom_) ScrollUp(row_, bottom_, number(0, 1));
        column_ = 0;
        break;
      case 'S':
        ScrollUp(top_, bottom_, number(0, 1));
        break;
      case 'T':
        ScrollDown(top_, bottom_, number(0, 1));
        break;
      case 'r':
        top_ = number(0, 1) - 1;
        bottom_ = number(1, rows_) - 1;
        // ESC[5;20r gives 4 to 19. A region of one row, or one past the screen, falls back to the
        // full screen, so the scrolls get valid rows.
        if (top_ < 0 || bottom_ >= rows_ || top_ >= bottom_) {
          top_ = 0;
          bottom_ = rows_ - 1;
        }
        MoveTo(0, 0);
        break;
      case 'b':
        // Repeats go through Draw, so they wrap and scroll like sent text.
        for (int n = 0; n < number(0, 1); ++n) Draw(last_);
        break;
      case 's':
        saved_ = {row_, column_};
        break;
      case 'u':
        MoveTo(saved_.first, saved_.second);
        break;
      default:
        break;  // colours, modes, reports
    }
    return length;
  }

  void SwitchScreen(bool toAlternate) {
    // A second ESC[?1049h must not blank the screen or overwrite the cursor saved for the way
    // back.
    if (toAlternate == onAlternate_) return;
    if (toAlternate) {
      saved_ = {row_, column_};
      onAlternate_ = true;
      alternate_ = Blank();
    } else {
      // main_ was not written while the alternate screen was on, so its text comes back as it was.
      onAlternate_ = false;
      MoveTo(saved_.first, saved_.second);
    }
  }
};

}  // namespace tarvex::e2e
