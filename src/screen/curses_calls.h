#pragma once
// The curses the local screen uses, loaded only when a local screen is first set up: a door
// behind a telnet daemon or socat has no screen of its own, and should not pay for mapping and
// binding two libraries of several hundred symbols at every start. The curses headers still
// give the types and constants; every call goes through this table.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <string>

namespace tarvex {

struct CursesCalls {
  // Typed from the header's own declarations, so a call cannot disagree with the library.
  decltype(&::newterm) newterm;
  decltype(&::set_term) set_term;
  decltype(&::delscreen) delscreen;
  decltype(&::endwin) endwin;
  decltype(&::raw) raw;
  decltype(&::noecho) noecho;
  decltype(&::nonl) nonl;
  decltype(&::keypad) keypad;
  decltype(&::nodelay) nodelay;
  decltype(&::set_escdelay) set_escdelay;
  decltype(&::has_colors) has_colors;
  decltype(&::start_color) start_color;
  decltype(&::assume_default_colors) assume_default_colors;
  decltype(&::init_pair) init_pair;
  decltype(&::beep) beep;
  decltype(&::curs_set) curs_set;
  decltype(&::wmove) wmove;
  decltype(&::wrefresh) wrefresh;
  decltype(&::clearok) clearok;
  decltype(&::def_prog_mode) def_prog_mode;
  decltype(&::reset_prog_mode) reset_prog_mode;
  decltype(&::setcchar) setcchar;
  decltype(&::wadd_wch) wadd_wch;
  decltype(&::wget_wch) wget_wch;
  decltype(&::ungetch) ungetch;
  decltype(&::unget_wch) unget_wch;
  // Variables of the library, read after newterm has set them.
  decltype(&::stdscr) stdscr;
  decltype(&::curscr) curscr;
  decltype(&::COLORS) COLORS;
  decltype(&::COLOR_PAIRS) COLOR_PAIRS;
  // The names of the description's strings in their order (term(5)), ended by a null.
  const char* const* strnames;
};

// The table, loaded on the first call; nullptr when the library cannot be loaded or lacks one
// of the calls, and then why holds one line saying so (the same on every later call).
const CursesCalls* LoadCurses(std::string& why);

}  // namespace tarvex
