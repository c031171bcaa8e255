/*
 * Loads the ncurses library while the program runs and hands out a table of pointers to its
 * functions and variables. LoadCurses does the work on its first call and remembers the outcome,
 * success or failure, for later ones. FindAll fills the table through Find, one symbol at a time,
 * and a single missing symbol makes the whole load fail with a reason in words.
 */
#include "screen/curses_calls.h"

#include <dlfcn.h>

namespace tarvex {

namespace {

// The wide-character library of ncurses 6, which brings its terminal library with it; a
// symbol found through the handle may be in either.
constexpr const char* kCursesLibrary = "libncursesw.so.6";

// Slot is deduced from the table's field, and the cast to it is unchecked: name and field must be
// matched by hand. When the symbol is missing, the slot is left as it was.
template <typename Slot>
bool Find(void* library, const char* name, Slot& slot, std::string& why) {
  void* found = ::dlsym(library, name);
  if (!found) {
    why = std::string(kCursesLibrary) + " has no " + name;
    return false;
  }
  slot = reinterpret_cast<Slot>(found);
  return true;
}

// The chain stops at the first missing symbol, so why names that one and the later fields stay
// null. For variables such as stdscr and COLORS the slot receives the variable's address, not its
// value.
bool FindAll(void* library, CursesCalls& calls, std::string& why) {
  return Find(library, "newterm", calls.newterm, why) &&
         Find(library, "set_term", calls.set_term, why) &&
         Find(library, "delscreen", calls.delscreen, why) &&
         Find(library, "endwin", calls.endwin, why) && Find(library, "raw", calls.raw, why) &&
         Find(library, "noecho", calls.noecho, why) && Find(library, "nonl", calls.nonl, why) &&
         Find(library, "keypad", calls.keypad, why) &&
         Find(library, "nodelay", calls.nodelay, why) &&
         Find(library, "set_escdelay", calls.set_escdelay, why) &&
         Find(library, "has_colors", calls.has_colors, why) &&
         Find(library, "start_color", calls.start_color, why) &&
         Find(library, "assume_default_colors", calls.assume_default_colors, why) &&
         Find(library, "init_pair", calls.init_pair, why) &&
         Find(library, "beep", calls.beep, why) &&
         Find(library, "curs_set", calls.curs_set, why) &&
         Find(library, "wmove", calls.wmove, why) &&
         Find(library, "wrefresh", calls.wrefresh, why) &&
         Find(library, "clearok", calls.clearok, why) &&
         Find(library, "def_prog_mode", calls.def_prog_mode, why) &&
         Find(library, "reset_prog_mode", calls.reset_prog_mode, why) &&
         Find(library, "setcchar", calls.setcchar, why) &&
         Find(library, "wadd_wch", calls.wadd_wch, why) &&
         Find(library, "wget_wch", calls.wget_wch, why) &&
         Find(library, "ungetch", calls.ungetch, why) &&
         Find(library, "unget_wch", calls.unget_wch, why) &&
         Find(library, "stdscr", calls.stdscr, why) &&
         Find(library, "curscr", calls.curscr, why) &&
         Find(library, "COLORS", calls.COLORS, why) &&
         Find(library, "COLOR_PAIRS", calls.COLOR_PAIRS, why) &&
         Find(library, "strnames", calls.strnames, why);
}

// The remembered outcome: tried without found means a failure whose reason is in why.
struct Loaded {
  bool tried = false;
  bool found = false;
  CursesCalls calls{};
  std::string why;
};

}  // namespace

const CursesCalls* LoadCurses(std::string& why) {
  static Loaded loaded;
  if (!loaded.tried) {
    // Set before the attempt, so a failed load is not tried again.
    loaded.tried = true;
    // Kept loaded for the rest of the program: its screens live until the program ends.
    void* library = ::dlopen(kCursesLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      // dlerror may return null, which must not be made into a std::string.
      const char* error = ::dlerror();
      loaded.why = std::string(kCursesLibrary) + " cannot be loaded" +
                   (error ? std::string(": ") + error : std::string());
    } else {
      loaded.found = FindAll(library, loaded.calls, loaded.why);
    }
  }
  // Overwrites the caller's text on each call; after a successful load it becomes empty. The
  // pointer returned leads into the static record, so all callers share one table and must not
  // free it.
  why = loaded.why;
  return loaded.found ? &loaded.calls : nullptr;
}

}  // namespace tarvex
