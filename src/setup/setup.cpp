#include "setup/setup.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/program_exit.h"
#include "platform/replace_file.h"
#include "screen/text_screen.h"
#include "setup/answer_input.h"
#include "setup/setup_screen.h"

namespace tarvex {

namespace {

constexpr const char* kConfigName = "TARVEX.CFG";
constexpr int kProgramFault = 255;

// One row of a question's texts: the text padded with blanks to width (an empty text of width
// n is n blanks). A row without text keeps what an earlier question left there.
struct RowText {
  const char* text = nullptr;
  int width = 0;
};

enum class Change { None, UpperCase, BbsType };

struct Question {
  std::array<RowText, 5> rows;  // rows 11 to 15 of the message box
  int blanksAfter;              // how much of the answer field is wiped afterwards
  Change change;
};

const Question kQuestions[] = {
    {{{{"Enter abbreviation for your BBS software"},
       {"from the following :"},
       {},
       {"WWIV, PCB (PCBoard), SF (SpitFire), GAP, RBBS,"},
       {"WC (WildCat), TRIBBS"}}},
     40, Change::BbsType},
    {{{{"Enter path to the door data file(s)     "},
       {"Example : the following :"},
       {},
       {"S:\\WC40\\WCWORK\\NODE1                         "},
       {"", 24}}},
     40, Change::None},
    {{{{"Enter Your BBS Name                      "},
       {"Example :                             "},
       {},
       {"Midnight Modem", 39},
       {}}},
     40, Change::None},
    {{{{"Enter Your Name         "},
       {"Example :                             "},
       {},
       {"Jane Sysop", 41},
       {}}},
     40, Change::None},
    {{{{"Enter locked baud rate (0 if not locked)"},
       {"Example :                             "},
       {},
       {"9600, 19200, 38400, etc..             "},
       {}}},
     38, Change::None},
    {{{{" Enter Sysop Security Level Must Be The "},
       {"Same As The Security Level On The BBS. "},
       {"Example :                             "},
       {"", 38},
       {"1000..                               "}}},
     38, Change::None},
    {{{{" Enter The Name of the Download Program"},
       {"Used must be DSZ.EXE or GSZ.EXE       "},
       {"Example :                             "},
       {"", 38},
       {"GSZ.EXE.. Must Be Full File Name...   "}}},
     39, Change::UpperCase},
    {{{{"Allow download's over users  time limit"},
       {"", 40},
       {"Example :                              "},
       {"", 39},
       {"YES .... must be YES or No             "}}},
     0, Change::UpperCase},
};

constexpr int kFirstMessageRow = 11;

const RowText kClosingTexts[] = {
    {"Configuration is now complete, to run TARVEX"},
    {"locally, type TARVEX10 TARVEX.CFG /L. To run as"},
    {"a Door, use TARVEX10 TARVEX.CFG as the command"},
    {"line.                                "},
    {"", 36},
};

std::string Padded(const RowText& row) {
  std::string text = row.text;
  if (static_cast<int>(text.size()) < row.width) text.resize(std::size_t(row.width), ' ');
  return text;
}

void WriteMessage(const std::array<RowText, 5>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].text) WriteAt(kMessageColumn, kFirstMessageRow + int(i), Padded(rows[i]));
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string Changed(const std::string& answer, Change change) {
  switch (change) {
    case Change::None:
      return answer;
    case Change::UpperCase:
      return UpperCase(answer);
    case Change::BbsType: {
      // The setup program writes the WildCat board as a GAP board (DOOR.SYS).
      std::string type = UpperCase(answer);
      return type == "WC" ? "GAP" : type;
    }
  }
  return answer;
}

// The eight answers, or false when the run ended early.
bool AskQuestions(Terminal& terminal, std::vector<std::string>& answers) {
  for (const Question& question : kQuestions) {
    WriteMessage(question.rows);
    ScreenGotoXY(kAnswerColumn, kAnswerRow);
    std::string answer;
    if (!ReadAnswer(terminal, answer)) return false;
    answers.push_back(answer);
    if (question.blanksAfter > 0)
      WriteAt(kAnswerColumn, kAnswerRow, std::string(std::size_t(question.blanksAfter), ' '));
  }
  return true;
}

// The closing texts in the panel, which stays on the terminal once it is given back (the
// terminal draws on its normal screen), where the sysop can still read them.
void ShowClosingTexts(Terminal& terminal) {
  std::array<RowText, 5> rows;
  std::copy(std::begin(kClosingTexts), std::end(kClosingTexts), rows.begin());
  WriteMessage(rows);
  terminal.Show(LocalScreen);
  terminal.Close();
}

void Complain(const std::string& text) { std::fputs(("TVSETUP: " + text + "\n").c_str(), stderr); }

// A TARVEX.CFG link another user planted in a shared folder is not followed; asked before the
// questions and again before the file is replaced, since the folder may change meanwhile.
bool LinkForbidden() { return !LinksMayBeFollowed(kConfigName); }

constexpr const char* kLinkRefused =
    "TARVEX.CFG is a symbolic link in a folder anyone may write to (sticky), owned neither by "
    "you nor by the folder's owner; it is not followed. TARVEX.CFG was not written.";

int RunSetup(Terminal& terminal) {
  DrawSetupPanel();
  std::vector<std::string> answers;
  if (!AskQuestions(terminal, answers)) {
    terminal.Close();
    Complain("stopped; TARVEX.CFG was not written.");
    return kSetupNotWritten;
  }
  if (LinkForbidden()) {
    terminal.Close();
    Complain(kLinkRefused);
    return EACCES;
  }
  if (int error = ReplaceFileWhole(kConfigName, ConfigText(answers))) RunTimeError(error);
  ShowClosingTexts(terminal);
  return 0;
}

}  // namespace

std::string ConfigText(const std::vector<std::string>& answers) {
  std::string text;
  for (std::size_t i = 0; i < answers.size() && i < std::size(kQuestions); ++i)
    text += Changed(answers[i], kQuestions[i].change) + "\r\n";
  return text;
}

int SetupMain(Terminal& terminal) {
  if (!terminal.HasDisplay()) {
    Complain("standard input and output must be a terminal: the questions are asked on the "
             "screen. TARVEX.CFG was not written.");
    return kSetupNotWritten;
  }
  if (LinkForbidden()) {
    Complain(kLinkRefused);
    return EACCES;
  }
  terminal.Open();
  if (!terminal.HasDisplay()) {
    Complain("TARVEX.CFG was not written.");
    return kSetupNotWritten;
  }
  try {
    return RunSetup(terminal);
  } catch (const ProgramExit& end) {
    terminal.Close();
    const std::string reason = end.code == kShortWrite ? "short write" : std::strerror(end.code);
    Complain("run-time error " + std::to_string(end.code) + " writing TARVEX.CFG (" + reason +
             "); TARVEX.CFG is unchanged.");
    return end.code;
  } catch (const std::exception& error) {
    terminal.Close();
    Complain(std::string("internal error: ") + error.what());
    return kProgramFault;
  }
}

}  // namespace tarvex
