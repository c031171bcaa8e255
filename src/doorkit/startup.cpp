#include "doorkit/startup.h"

#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "doorkit/dropfiles.h"
#include "doorkit/keywait.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "doorkit/statusline.h"
#include "doorkit/text.h"
#include "doorkit/textfile.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace tarvex {

std::vector<std::string> CommandLine;

namespace {

constexpr int kHighestIrq = 15;
constexpr std::uint8_t kLightGreyOnBlack = 7;

// Letters a-z only, as the door has always upper-cased its keywords.
std::string UpperLetters(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

bool LocalLogonRequested() {
  return CommandLine.size() >= 2 && UpperLetters(CommandLine[1]) == "/L";
}

// Lines 1-4 as texts (missing ones read as empty) and the number on line 5.
void ReadConfigLines(const std::string& configName) {
  const std::string configError = "\xfe Error in configuration file '" + configName + "'!";
  TextFile file;
  int error = 0;
  if (!OpenTextFile(configName, file, error)) {
    if (!file.opened) FatalStartupError("\xfe ERROR: Unable to open file '" + configName + "'!");
    FatalStartupError(configError);
  }
  ReadTextLine(file, DoorConfig.bbsType);
  ReadTextLine(file, DoorConfig.dropPath);
  ReadTextLine(file, DoorConfig.bbsName);
  ReadTextLine(file, DoorConfig.sysopName);
  if (!ReadTextNumber(file, DoorConfig.lockedSpeed)) FatalStartupError(configError);
}

// The sysop types the name; the session stays local with its initial values.
void LocalLogon() {
  StartupLine("\xfe Local Logon");
  std::string name;
  do {
    StartupLine("\xfe Please enter your name: ", false);
    // No more input (no keyboard, end of file): nobody can log on, so the door just ends.
    if (!TheTerminal().ReadPlainLine(name)) EndProgram(0);
  } while (name.empty());
  DoorSession.userName = CappedText(name);
}

// DOS plays "\" where Linux has "/"; a path ending in either is left as it is.
void EndDropPathWithSeparator() {
  std::string& path = DoorConfig.dropPath;
  if (path.empty() || (path.back() != '/' && path.back() != '\\'))
    path = CappedText(path + "/");
}

// Parameter 2: a text that is no number counts as 0 ("/L" too); a number outside 0-15, however
// large, is fatal.
void ReadIrqParameter() {
  if (CommandLine.size() < 2) return;
  const std::string& text = CommandLine[1];
  if (!IsDecimalText(text)) {
    DoorSession.irqOverride = 0;
    return;
  }
  std::int32_t irq = -1;
  if (!ParseDecimal(text, irq) || irq < 0 || irq > kHighestIrq)
    FatalStartupError("\xfe ERROR: Invalid Nonstandard IRQ!");
  DoorSession.irqOverride = std::int16_t(irq);
}

// Light grey on black, the whole screen cleared, rows 1-23 for the door, 24-25 for the status.
void PrepareLocalScreen() {
  if (TheTerminal().HasDisplay()) TheTerminal().Open();
  LocalScreen.attribute = kLightGreyOnBlack;
  ScreenSetWindow(1, 1, kScreenColumns, kScreenRows);
  ScreenClearWindow();
  ScreenSetWindow(1, 1, kScreenColumns, 23);
  DrawStatusLine(true);
}

}  // namespace

void InitDoorKit(const std::vector<std::string>& parameters) {
  CommandLine = parameters;
  DoorKit.multitasker = DetectMultitasker();
  // From here on every end of the program owes the shutdown. The local screen model needs no
  // choice between colour and monochrome memory.
  DoorKit.started = true;
  ReadDoorConfig();
  ReadIrqParameter();
  if (DoorSession.lineByHandle)
    ComOpenHandle(DoorSession.lineHandle, DoorSession.telnet, DoorSession.dropFile);
  else ComOpen(DoorSession.comPort);
  ComConfigure(DoorConfig.lockedSpeed != 0 ? DoorConfig.lockedSpeed : DoorSession.lineSpeed, 8, 0,
               1);
  MarkSessionStart();
  LogSessionStart();
  PrepareLocalScreen();
}

void ReadDoorConfig() {
  if (CommandLine.empty())
    FatalStartupError("\xfe ERROR: Config file name not specified on command line!");
  ReadConfigLines(CommandLine[0]);
  if (LocalLogonRequested()) {
    LocalLogon();
    return;
  }
  EndDropPathWithSeparator();
  std::string keyword = UpperLetters(DoorConfig.bbsType);
  if (!ReadDropFile(keyword))
    FatalStartupError("\xfe Error in configuration--invalid BBS type '" + keyword + "'!");
  if (DoorConfig.lockedSpeed != 0)
    StartupLine("\xfe Serial port locked at: " + std::to_string(DoorConfig.lockedSpeed));
}

void ShutdownDoorKit() {
  if (!DoorKit.started || DoorKit.shutDown) return;
  DoorKit.shutDown = true;
  DoorSetColor(7, 0);
  ComClose();
  // The status rows go, so the BBS gets a clean bottom of the screen.
  LocalScreen.attribute = kLightGreyOnBlack;
  ScreenSetWindow(1, 24, kScreenColumns, kScreenRows);
  ScreenClearWindow();
}

void FatalStartupError(const std::string& message) {
  const bool squared = message.rfind("\xfe ", 0) == 0;
  NoteSessionEnd(EndReason::StartupError, squared ? message.substr(2) : message);
  StartupLine("\x07\x07" + message);
  EndProgram(0);
}

void StartupLine(const std::string& text, bool endLine) {
  TheTerminal().WritePlain(endLine ? text + "\n" : text);
}

}  // namespace tarvex
