#include "screen/normal_screen.h"

#include <gtest/gtest.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarvex {
namespace {

// The copy curses reads instead of the terminal's own description: the same terminal without
// the alternate screen.
TEST(NormalScreen, TheCopyOfADescriptionLacksOnlyTheAlternateScreen) {
  const std::string copy = DescriptionWithoutAlternateScreen("xterm");
  if (copy.empty()) GTEST_SKIP() << "no xterm description on this system";
  ASSERT_EQ(setenv("TERMINFO", copy.c_str(), 1), 0);
  int error = 0;
  const int loaded = setupterm("xterm", -1, &error);
  unsetenv("TERMINFO");
  RemoveDescriptionCopy(copy);
  EXPECT_FALSE(std::filesystem::exists(copy));
  ASSERT_EQ(loaded, OK);
  EXPECT_EQ(tigetstr("smcup"), nullptr);
  EXPECT_EQ(tigetstr("rmcup"), nullptr);
  EXPECT_NE(tigetstr("cup"), nullptr);
  del_curterm(cur_term);
}

// Names that are no single file of a folder, and descriptions that are cut short or are no
// compiled description at all, give no copy: the terminal is then used as it is.
TEST(NormalScreen, NoCopyForABadNameOrADamagedDescription) {
  char pattern[] = "/tmp/tarvex_terminfo_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::filesystem::create_directory(folder + "/d");
  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"dempty", ""},
      {"dheader", std::string("\x1a\x01\x10\x00", 4)},
      // A header that promises more strings than the file holds.
      {"dshort", std::string("\x1a\x01\x02\x00\x00\x00\x00\x00\xff\x7f\x00\x00" "a\0", 14)},
      {"dtext", "xterm|a terminal in its source form,\n"},
  };
  for (const auto& entry : damaged)
    std::ofstream(folder + "/d/" + entry.name, std::ios::binary) << entry.bytes;
  const char* before = std::getenv("TERMINFO");
  const std::string saved = before ? before : "";
  setenv("TERMINFO", folder.c_str(), 1);
  for (const auto& entry : damaged)
    EXPECT_EQ(DescriptionWithoutAlternateScreen(entry.name), "") << entry.name;
  for (const char* name : {"", "../d/dtext", "d/dtext", ".hidden", "no-such-terminal"})
    EXPECT_EQ(DescriptionWithoutAlternateScreen(name), "") << name;
  if (before) setenv("TERMINFO", saved.c_str(), 1);
  else unsetenv("TERMINFO");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarvex
