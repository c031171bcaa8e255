/*
 * Shows the built-in help as a run of full-screen pages, with a question between them that lets
 * the caller stop early. Page texts are plain data in code page 437 bytes and hold no colour
 * codes. The colour of each character is chosen from its byte value as it is written, for the
 * lines and the question alike. HelpLine and HelpPrompt give other screens the same look.
 */
#include "console/help_screens.h"

#include <cstdint>
#include <string>
#include <vector>

#include "console/output.h"
#include "doorkit/console.h"
#include "doorkit/keywait.h"

namespace tarvex {

namespace {

// Foreground colours only; WriteClassed puts both on background 0.
struct ColourPair {
  int plain;
  int text;
};

constexpr ColourPair kLineColours{15, 3};
constexpr ColourPair kPromptColours{15, 9};

// Letters and digits (and the few signs between them in the code table) take the text colour;
// blanks, punctuation and the box characters the plain one.
bool IsTextClass(std::uint8_t c) { return c >= 48 && c <= 122; }

// The class goes by byte range alone, so "[" (91) and "]" (93) take the text colour too, while "."
// (46) and "/" (47) take the plain one: in "More [Y/N] " only the blanks and the slash are plain.
// The colour left set afterwards is that of the last character.
void WriteClassed(const std::string& text, ColourPair colours) {
  for (char c : text) {
    DoorSetColor(IsTextClass(static_cast<std::uint8_t>(c)) ? colours.text : colours.plain, 0);
    Print(std::string(1, c));
  }
}

// The count must not be negative, as it would turn into a huge string size. With 31 dashes,
// kHeadingClose is 34 columns wide, the same as the section headings above it.
std::string Rule(char c, int count) { return std::string(count, c); }

// The line under every section heading of the first two pages.
const std::string kHeadingClose = " \xc0" + Rule('\xc4', 31) + "\xd9";

// ShowPage does not pause between lines, so a page and the prompt under it must fit one screen.
// The tallest, the second, takes 20 rows with its gap, which puts the prompt on row 21.
struct HelpPage {
  bool gapFirst;  // an empty line straight after the page clear
  // Each text is one HelpLine; an empty text is an empty line.
  std::vector<std::string> lines;
};

const std::vector<HelpPage>& Pages() {
  // Built on the first call and kept. That call must come after start-up initialisation, because
  // the pages copy kHeadingClose, itself filled in at run time. When editing a text, never put a
  // hex digit straight after an escape such as \xcd: the compiler would read it as part of the
  // escape.
  static const std::vector<HelpPage> pages = {
      {true,
       {
           " \xd5\xcd [D]......Download a File(s) \xcd\xb8",
           kHeadingClose,
           "     This option allows transferring files from the BBS system to your",
           "     computer.",
           "",
           "     Following a request for download, if you haven't previously marked files",
           "     for download, you will be prompted for the name of the file to download.",
           "     You can only enter one file at a time.",
           "",
           "     When the program indicates it's \"Ready to Send\", you should begin your",
           "     own local transfer procedures using the same protocol selected when the",
           "     download was started.",
           "",
           "     TARVEX! will allow you to download files using protocols such as",
           "     Xmodem, Ymodem and Zmodem.",
           "",
       }},
      {true,
       {
           " \xd5\xcd [V]............View File(s) \xcd\xb8",
           kHeadingClose,
           "     This option allows you to display a list of all available files",
           "     for download.",
           "",
           "",
           "",
           "",
           " \xd5\xcd [F]...Download File(s) List \xcd\xb8",
           kHeadingClose,
           "     This option allows you to create a list of all available files",
           "     and download to look through off line.",
           "",
           "",
           "",
           " \xd5\xcd [Q].............Quit to BBS \xcd\xb8",
           kHeadingClose,
           "     This option Returns you back to the BBS.",
           "",
       }},
      {false,
       {
           " \xda" + Rule('\xc4', 75) + "\xbf",
           " \xb3 [L]ist Files         Detailed Description  of Prompt Commands             \xb3",
           " \xc0" + Rule('\xc4', 75) + "\xd9",
           "",
           "   Below is a description of the available options.",
           "",
           "       [C]ont",
           "            This is the default response, and results in a continuation of",
           "            the file listing.  Since this is a default, simply pressing",
           "            [ENTER] will continue to the next screen full of files.",
           "",
           "       [H]elp",
           "            Displays this Help screen.",
           "",
           "       [M]ark",
           "            This choice allows you to mark files for Download by Selecting",
           "            a file number.",
           "",
       }},
      {true,
       {
           "       [D]ownload",
           "            Allows you to begin downloading files.  If you haven't selected",
           "            any files using the [M]ark command, you're asked for the filename.",
           "",
           "       [I]nfo",
           "            This choice displays information on the selected file in the",
           "            Full/Detailed Information mode.  After entering in the number ",
           "            of the file you wish information on, you will be presented with",
           "            with all the file information and fully detailed description of",
           "            the file if available.",
           "",
           "       [S]top",
           "            Stops the file listing display and returns to the Main Menu.",
           "",
           "",
           " \xda" + Rule('\xc4', 25) + "     End of Help file    " + Rule('\xc4', 25) + "\xbf",
           " \xd4" + Rule('\xcd', 75) + "\xbe",
           "",
       }},
  };
  return pages;
}

void ShowPage(const HelpPage& page) {
  NewPage();
  if (page.gapFirst) NewLine();
  for (const std::string& line : page.lines) HelpLine(line);
}

// False when the caller answered N.
bool More() {
  // The prompt ends no line, so the cursor waits right behind it. Any key but N, Enter included,
  // goes on to the next page.
  HelpPrompt("More [Y/N] ");
  std::uint8_t key = DoorReadKey();
  return !(key == 'N' || key == 'n');
}

}  // namespace

void HelpLine(const std::string& text) {
  WriteClassed(text, kLineColours);
  NewLine();
}

void HelpPrompt(const std::string& text) { WriteClassed(text, kPromptColours); }

void HelpScreens() {
  const std::vector<HelpPage>& pages = Pages();
  // The last page is left out of the loop because it ends with a key wait instead of the question.
  // With four pages, More is asked after the first three. There must be at least one page, since
  // back() is taken without a test.
  for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
    ShowPage(pages[i]);
    if (!More()) return;
  }
  ShowPage(pages.back());
  // Coloured by hand because HelpPrompt would give the brackets colour 9, like the words.
  DoorSetColor(15, 0);
  Print("[");
  DoorSetColor(9, 0);
  Print("Press Any Key");
  DoorSetColor(15, 0);
  Print("]");
  // The key's value does not matter; the wait keeps the page up until the caller has read it, as
  // the menu clears the screen next.
  DoorReadKey();
}

}  // namespace tarvex
