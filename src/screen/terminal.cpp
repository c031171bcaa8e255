#include "screen/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/cp437.h"
#include "platform/signal_wait.h"
#include "platform/signals.h"
#include "screen/curses_calls.h"
#include "screen/normal_screen.h"
#include "screen/terminal_keys.h"

namespace tarvex {

namespace {

void WriteAllTo(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write: the message is lost, nothing else can be done
    done += std::size_t(n);
  }
}

// Reads one line from a descriptor byte by byte (so nothing after the line is taken from the
// input), waiting in poll so that an end signal is heard. False at the end of the input, on an
// error or on an end signal with nothing typed.
bool ReadLineFrom(int fd, std::string& line) {
  line.clear();
  while (true) {
    if (EndSignalReceived()) return false;
    pollfd input{fd, POLLIN, 0};
    if (PollWithEndSignals(&input, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return !line.empty();  // a last line without its newline still counts
    if (c == '\n') return true;
    if (c != '\r') line.push_back(c);
  }
}

// Headless: no display, no local keys. Plain lines go to standard error; a typed line comes
// from standard input unless that is the caller's line (the caller's bytes are never taken as
// local input).
class HeadlessTerminal : public Terminal {
 public:
  explicit HeadlessTerminal(bool lineIsTerminal) : lineIsTerminal_(lineIsTerminal) {}
  bool HasDisplay() override { return false; }
  void WritePlain(const std::string& text) override { WriteAllTo(2, Cp437ToUtf8(text)); }
  bool ReadPlainLine(std::string& line) override {
    if (lineIsTerminal_) return false;
    return ReadLineFrom(0, line);
  }
  void Open() override {}
  void Close() override {}
  void Show(const TextScreen&) override {}
  bool KeyWaiting() override { return false; }
  LocalKey ReadKey() override { return LocalKey{}; }
  void Suspend() override {}
  void Resume() override {}
  int InputFd() override { return -1; }

 private:
  bool lineIsTerminal_;
};

// PC colour number -> curses colour: the PC counts blue, green, red in its bits; curses counts
// red, green, blue.
constexpr std::array<short, 8> kCursesColor = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,
                                               COLOR_CYAN,  COLOR_RED,     COLOR_MAGENTA,
                                               COLOR_YELLOW, COLOR_WHITE};

constexpr int kEscape = 27;

// The sysop's terminal through ncursesw, loaded when the screen is first opened. Without the
// library the door runs as without a display.
class CursesTerminal : public Terminal {
 public:
  // On the normal screen, what was drawn last stays on the terminal once it is given back.
  explicit CursesTerminal(bool normalScreen) : normalScreen_(normalScreen) {}
  // Should the program end without DoorMain's Close (std::exit), the sysop still gets a sane
  // terminal back.
  ~CursesTerminal() override { Close(); }

  bool HasDisplay() override { return !failed_; }

  void WritePlain(const std::string& text) override {
    if (failed_) {
      WriteAllTo(2, Cp437ToUtf8(text));
      return;
    }
    WriteAllTo(1, Cp437ToUtf8(text));
  }

  bool ReadPlainLine(std::string& line) override {
    // In the terminal's own cooked mode: the sysop edits the line as usual; typed UTF-8
    // becomes code page 437 like every text of the door.
    std::string typed;
    if (!ReadLineFrom(0, typed)) return false;
    line = Utf8ToCp437(typed);
    return true;
  }

  void Open() override {
    if (open_ || failed_) return;
    std::string why;
    curses_ = LoadCurses(why);
    if (!curses_) {
      failed_ = true;
      WriteAllTo(2, "Tarvex: no local screen: " + why + "\r\n");
      return;
    }
    const CursesCalls& c = *curses_;
    haveSaved_ = ::tcgetattr(0, &saved_) == 0;
    ChooseUtf8Locale();
    screen_ = normalScreen_ ? StartOnNormalScreen() : c.newterm(nullptr, stdout, stdin);
    if (!screen_) {
      // An unknown TERM: the door still runs, without a local display.
      failed_ = true;
      WriteAllTo(2, "Tarvex: the terminal cannot be used for the local screen (TERM).\r\n");
      return;
    }
    c.set_term(screen_);
    c.raw();  // Ctrl+C, Ctrl+S and Ctrl+Z are keys for the door, not signals
    c.noecho();
    c.nonl();
    c.keypad(*c.stdscr, TRUE);
    c.nodelay(*c.stdscr, TRUE);
    // A lone Esc (it ends chat) should not take ncurses' default second; a sysop on a slow
    // link who needs longer sets ESCDELAY, which then stands.
    if (!std::getenv("ESCDELAY")) c.set_escdelay(100);
    SetUpColours();
    drawn_.reset();
    lastBeeps_ = -1;
    lookahead_.reset();
    open_ = true;
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    suspended_ = false;
    curses_->endwin();
    curses_->delscreen(screen_);
    screen_ = nullptr;
    // endwin puts back the modes it found; the saved settings make sure of it, bit for bit.
    if (haveSaved_) ::tcsetattr(0, TCSADRAIN, &saved_);
  }

  void Show(const TextScreen& screen) override {
    if (!open_ || suspended_) return;
    const CursesCalls& c = *curses_;
    for (int row = 0; row < kScreenRows; ++row)
      for (int column = 0; column < kScreenColumns; ++column) {
        const Cell& cell = screen.cells[row][column];
        if (drawn_ && (*drawn_)[row][column] == cell) continue;
        DrawCell(c, row, column, cell);
      }
    drawn_ = screen.cells;
    if (lastBeeps_ >= 0 && screen.beeps > lastBeeps_) c.beep();
    lastBeeps_ = screen.beeps;
    c.curs_set(screen.cursorHidden ? 0 : 1);
    c.wmove(*c.stdscr, screen.cursorRow - 1, screen.cursorColumn - 1);
    c.wrefresh(*c.stdscr);
  }

  bool KeyWaiting() override {
    if (!open_ || suspended_) return false;
    if (!lookahead_) lookahead_ = NextKey();
    return lookahead_.has_value();
  }

  LocalKey ReadKey() override {
    if (!KeyWaiting()) return LocalKey{};
    LocalKey key = *lookahead_;
    lookahead_.reset();
    return key;
  }

  void Suspend() override {
    if (!open_ || suspended_) return;
    curses_->def_prog_mode();
    curses_->endwin();
    // The child gets the terminal as the sysop had it before the door.
    if (haveSaved_) ::tcsetattr(0, TCSADRAIN, &saved_);
    suspended_ = true;
  }

  void Resume() override {
    if (!open_ || !suspended_) return;
    suspended_ = false;
    const CursesCalls& c = *curses_;
    c.reset_prog_mode();
    // The child may have drawn anywhere: repaint every cell from what curses holds.
    c.clearok(*c.curscr, TRUE);
    c.wrefresh(*c.stdscr);
  }

  int InputFd() override { return open_ && !suspended_ ? 0 : -1; }

 private:
  // Curses reads the description when it starts; TERMINFO is the sysop's again right after.
  SCREEN* StartOnNormalScreen() const {
    const char* term = std::getenv("TERM");
    const std::string copy = DescriptionWithoutAlternateScreen(term ? term : "");
    if (copy.empty()) return curses_->newterm(nullptr, stdout, stdin);
    const char* before = std::getenv("TERMINFO");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TERMINFO", copy.c_str(), 1);
    SCREEN* started = curses_->newterm(nullptr, stdout, stdin);
    if (saved) ::setenv("TERMINFO", saved->c_str(), 1);
    else ::unsetenv("TERMINFO");
    RemoveDescriptionCopy(copy);
    return started;
  }

  const bool normalScreen_;
  bool open_ = false;
  bool failed_ = false;
  bool suspended_ = false;
  bool haveSaved_ = false;
  termios saved_{};
  const CursesCalls* curses_ = nullptr;
  SCREEN* screen_ = nullptr;
  bool sixteenColours_ = false;
  std::optional<decltype(TextScreen::cells)> drawn_;
  int lastBeeps_ = -1;
  std::optional<LocalKey> lookahead_;

  // ncursesw draws the glyphs only in a UTF-8 locale; a sysop with LANG=C still gets them.
  static void ChooseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  }

  void SetUpColours() {
    const CursesCalls& c = *curses_;
    if (!c.has_colors()) return;
    c.start_color();
    // Pair 0 is black on black here, so that every PC combination has a pair.
    c.assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    const int pairs = *c.COLOR_PAIRS;
    sixteenColours_ = *c.COLORS >= 16 && pairs >= 16 * 8;
    int foregrounds = sixteenColours_ ? 16 : 8;
    for (int background = 0; background < 8; ++background)
      for (int foreground = 0; foreground < foregrounds; ++foreground) {
        int pair = background * foregrounds + foreground;
        if (pair == 0 || pair >= pairs) continue;
        short colour = short(kCursesColor[foreground & 7] + (foreground >= 8 ? 8 : 0));
        c.init_pair(short(pair), colour, kCursesColor[background]);
      }
  }

  // A PC attribute as curses attributes and colour pair: bits 0-3 foreground, 4-6 background,
  // 7 blink. With only 8 colours a bright foreground is drawn bold.
  void CursesAttribute(std::uint8_t attribute, attr_t& attributes, short& pair) const {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    attributes = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    if (!curses_->has_colors()) {
      if (foreground >= 8) attributes |= A_BOLD;
      if (background != 0) attributes |= A_REVERSE;
      return;
    }
    if (sixteenColours_) {
      pair = short(background * 16 + foreground);
    } else {
      if (foreground >= 8) attributes |= A_BOLD;
      pair = short(background * 8 + (foreground & 7));
    }
    if (pair >= *curses_->COLOR_PAIRS) pair = 0;
  }

  void DrawCell(const CursesCalls& c, int row, int column, const Cell& cell) {
    attr_t attributes;
    short pair;
    CursesAttribute(cell.attribute, attributes, pair);
    wchar_t glyph[2] = {wchar_t(FirstCodePoint(Cp437Glyph(cell.character))), L'\0'};
    cchar_t drawn;
    c.setcchar(&drawn, glyph, attributes, pair, nullptr);
    // The bottom-right cell reports an error (the cursor cannot move on) but is drawn.
    if (c.wmove(*c.stdscr, row, column) != ERR) c.wadd_wch(*c.stdscr, &drawn);
  }

  // One raw key from curses without waiting: a character or a key code.
  struct RawKey {
    bool isKeyCode = false;
    wint_t code = 0;
  };
  std::optional<RawKey> ReadRaw() const {
    wint_t code = 0;
    int result = curses_->wget_wch(*curses_->stdscr, &code);
    if (result == ERR) return std::nullopt;
    return RawKey{result == KEY_CODE_YES, code};
  }

  // The next PC key the sysop typed, if one is there; keys the PC cannot have are skipped
  // (a window resize, a character without a code-page-437 glyph).
  std::optional<LocalKey> NextKey() {
    while (std::optional<RawKey> raw = ReadRaw()) {
      if (raw->isKeyCode) {
        if (raw->code == KEY_RESIZE) {
          // ncurses has resized its copy of the screen; the next Show paints every cell again.
          drawn_.reset();
          curses_->clearok(*curses_->curscr, TRUE);
          continue;
        }
        return PcKeyOfCursesKey(int(raw->code));
      }
      if (raw->code == kEscape) return AfterEscape();
      LocalKey key;
      if (PcKeyOfCharacter(char32_t(raw->code), key)) return key;
    }
    return std::nullopt;
  }

  // Alt+D arrives as Esc followed at once by d (the terminal's meta prefix). Curses has
  // already waited the escape delay for what follows, so the next byte is there or not at all.
  LocalKey AfterEscape() {
    std::optional<RawKey> next = ReadRaw();
    if (!next) return LocalKey{kEscape, 0};
    if (!next->isKeyCode && (next->code == 'd' || next->code == 'D'))
      return LocalKey{0, kScanAltD};
    // Another Alt combination, or Esc and a key typed quickly after: give the key back.
    if (next->isKeyCode) curses_->ungetch(int(next->code));
    else curses_->unget_wch(wchar_t(next->code));
    return LocalKey{kEscape, 0};
  }
};

}  // namespace

Terminal& RealTerminal(bool lineIsTerminal) {
  static bool headless = lineIsTerminal || !::isatty(0) || !::isatty(1);
  static HeadlessTerminal headlessTerminal(lineIsTerminal);
  static CursesTerminal cursesTerminal(false);
  if (headless) return headlessTerminal;
  return cursesTerminal;
}

Terminal& RealTerminalOnNormalScreen() {
  static bool headless = !::isatty(0) || !::isatty(1);
  static HeadlessTerminal headlessTerminal(false);
  static CursesTerminal cursesTerminal(true);
  if (headless) return headlessTerminal;
  return cursesTerminal;
}

namespace {
Screen installedScreen;
}

Screen& TheScreen() { return installedScreen; }

void InstallScreen(const Screen& screen) {
  installedScreen = screen;
  InstallLocalTerminal(screen.terminal);
}

}  // namespace tarvex
