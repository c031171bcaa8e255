/*
 * Feeds ReadDoorConfig() and InitDoorKit() with configuration and drop files written into a
 * temporary current directory, then checks the messages, the session records and the state of the
 * fake line and terminal. RunReadDoorConfig() stops once the configuration is dealt with, while
 * RunInit() goes on to open the line and prepare the screen. Both give -1 when the call returned
 * and the exit code when it ended the program. The records are global and outlive a single run, so
 * tests that loop over cases reset what the next case must not inherit.
 */
#include "doorkit/startup.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "startup_fixture.h"
#include "harness/kit_ground.h"

namespace tarvex {
namespace {

class KitStartup : public StartupKitTest {
 protected:
  // TARVEX.CFG of eight lines; the drop path is the test's directory unless given.
  void WriteConfig(const std::string& type, const std::string& lockedSpeed = "0",
                   std::string dropPath = "") {
    // An empty path stands for the default, so a test that needs a really empty drop path has to
    // write TARVEX.CFG itself.
    if (dropPath.empty()) dropPath = Folder();
    WriteFile("TARVEX.CFG", Lines({type, dropPath, "Pirate Cove BBS", "Long John", lockedSpeed,
                                   "100", "GSZ.EXE", "YES"}));
  }

  void WriteDoorSys(const std::string& port = "COM2:") {
    std::vector<std::string> lines = FixtureLines("door.sys");
    lines[0] = port;
    WriteFile("DOOR.SYS", Lines(lines));
  }

  int RunReadDoorConfig(const std::vector<std::string>& parameters) {
    CommandLine = parameters;
    return ExitCode([] { ReadDoorConfig(); });
  }

  int RunInit(const std::vector<std::string>& parameters) {
    return ExitCode([&] { InitDoorKit(parameters); });
  }
};

TEST_F(KitStartup, ConfigurationFailuresEndWithTheirMessage) {
  struct Case {
    std::vector<std::string> parameters;
    std::optional<std::string> config;  // none: no file; kDirectory: a directory of that name
    std::string message;
  };
  const std::string kDirectory = "<directory>";
  const std::string cfgError = "\xfe Error in configuration file 'TARVEX.CFG'!";
  const Case cases[] = {
      {{}, std::nullopt, "\xfe ERROR: Config file name not specified on command line!"},
      {{"NOPE.CFG"}, std::nullopt, "\xfe ERROR: Unable to open file 'NOPE.CFG'!"},
      {{"TARVEX.CFG"}, kDirectory, "\xfe ERROR: Unable to open file 'TARVEX.CFG'!"},
      {{"TARVEX.CFG"}, Lines({"GAP", "/tmp", "B", "S", "FAST"}), cfgError},
      {{"TARVEX.CFG"}, Lines({"GAP", "/tmp", "B", "S", "19200bps"}), cfgError},
      {{"TARVEX.CFG"}, Lines({"GAP", "/tmp", "B", "S", "99999999999"}), cfgError},
      {{"TARVEX.CFG"}, Lines({"GAP", "/tmp", "B", "S"}), cfgError},  // no line 5
      {{"TARVEX.CFG"}, "", cfgError},
      {{"TARVEX.CFG", "/L"}, Lines({"GAP", "/tmp", "B", "S", "X"}), cfgError},
      {{"TARVEX.CFG"}, Lines({"GAP ", Folder(), "B", "S", "0"}),
       "\xfe Error in configuration--invalid BBS type 'GAP '!"},
      {{"TARVEX.CFG"}, Lines({"pcboard", Folder(), "B", "S", "0"}),
       "\xfe Error in configuration--invalid BBS type 'PCBOARD'!"},
      {{"TARVEX.CFG"}, Lines({"", Folder(), "B", "S", "0"}),
       "\xfe Error in configuration--invalid BBS type ''!"},
  };
  for (const Case& c : cases) {
    // remove_all() clears away either a file or a directory left by the last case, and accepts
    // that there is none. A case without a config then takes neither branch below, so the name
    // stays absent.
    std::filesystem::remove_all("TARVEX.CFG");
    if (c.config == kDirectory)
      std::filesystem::create_directory("TARVEX.CFG");
    else if (c.config)
      WriteFile("TARVEX.CFG", *c.config);
    fakes.terminal.plainOutput.clear();
    std::string context = c.message + " / " + c.config.value_or("no file").substr(0, 40);
    EXPECT_EQ(RunReadDoorConfig(c.parameters), 0) << context;
    EXPECT_EQ(Output(), FatalLine(c.message)) << context;
  }
}

TEST_F(KitStartup, ConfigurationLinesAreKept) {
  // The name of 300 letters is cut to 255. In the speed line, leading spaces are skipped and a
  // word after a space is ignored, so 19200 is read, although 19200bps is refused in the test
  // above.
  WriteFile("TARVEX.CFG", Lines({"gap", Folder(), std::string(300, 'B'), "Long John",
                                 "  19200  locked", "100", "GSZ.EXE", "YES"}));
  WriteDoorSys();
  ASSERT_EQ(RunReadDoorConfig({"TARVEX.CFG"}), -1) << Output();
  EXPECT_EQ(DoorConfig.bbsType, "gap");  // as read; the keyword is upper-cased for the choice
  EXPECT_EQ(DoorConfig.dropPath, Folder());
  EXPECT_EQ(DoorConfig.bbsName, std::string(255, 'B'));
  EXPECT_EQ(DoorConfig.sysopName, "Long John");
  EXPECT_EQ(DoorConfig.lockedSpeed, 19200);
  EXPECT_EQ(DoorConfig.sysopLevel, "");  // lines 6-8 are the application's
  EXPECT_EQ(DoorSession.userName, "JOHN Q. PUBLIC");
}

TEST_F(KitStartup, KeywordInAnyCaseSelectsItsReader) {
  WriteDoorSys();
  for (const char* type : {"GAP", "gap", "Gap"}) {
    WriteConfig(type);
    // Clears the user name of the round before, which would otherwise satisfy the check even if no
    // drop file were read.
    DoorSession = SessionRecord{};
    ASSERT_EQ(RunReadDoorConfig({"TARVEX.CFG"}), -1) << type << Output();
    EXPECT_EQ(DoorSession.userName, "JOHN Q. PUBLIC") << type;
  }
}

TEST_F(KitStartup, DropPathEndsWithOneSeparator) {
  WriteDoorSys();
  std::string withoutSeparator = Folder().substr(0, Folder().size() - 1);
  for (const std::string& path : {withoutSeparator, Folder()}) {
    WriteConfig("GAP", "0", path);
    DoorSession = SessionRecord{};
    ASSERT_EQ(RunReadDoorConfig({"TARVEX.CFG"}), -1) << path << Output();
    EXPECT_EQ(DoorConfig.dropPath, Folder());
    EXPECT_EQ(DoorSession.userName, "JOHN Q. PUBLIC") << path;
  }
}

TEST_F(KitStartup, EmptyDropPathLooksInTheRootDirectory) {
  WriteFile("TARVEX.CFG", Lines({"SF", "", "B", "S", "0"}));
  EXPECT_EQ(RunReadDoorConfig({"TARVEX.CFG"}), 0);
  EXPECT_EQ(DoorConfig.dropPath, "/");
  EXPECT_EQ(Output(), FatalLine("\xfe ERROR: /SFDOORS.DAT not found!"));
}

TEST_F(KitStartup, DropPathEndingInABackslashGetsNoSlash) {
  // The closing backslash already counts as a separator, so DOOR.SYS is appended directly. The
  // file does not exist, and the message therefore shows the exact path that was tried.
  WriteFile("TARVEX.CFG", Lines({"GAP", "C:\\GAP\\", "B", "S", "0"}));
  EXPECT_EQ(RunReadDoorConfig({"TARVEX.CFG"}), 0);
  EXPECT_EQ(Output(), FatalLine("\xfe ERROR: C:\\GAP\\DOOR.SYS not found!"));
}

TEST_F(KitStartup, LockedSpeedIsAnnouncedAfterTheDropFile) {
  WriteDoorSys();
  WriteConfig("GAP", "19200");
  ASSERT_EQ(RunReadDoorConfig({"TARVEX.CFG"}), -1);
  EXPECT_EQ(Output(), "\xfe Serial port locked at: 19200\n");

  fakes.terminal.plainOutput.clear();
  WriteConfig("GAP", "0");
  ASSERT_EQ(RunReadDoorConfig({"TARVEX.CFG"}), -1);
  EXPECT_EQ(Output(), "");
}

TEST_F(KitStartup, LocalLogonAsksUntilANameIsTyped) {
  const std::string prompt = "\xfe Please enter your name: ";
  for (const char* option : {"/L", "/l"}) {
    ResetSession();
    fakes.terminal.plainOutput.clear();
    WriteConfig("GAP", "19200", "/no/such/node");  // neither read nor announced
    // The empty first answer is refused, which is why the prompt appears twice in the expected
    // output.
    fakes.terminal.plainLines = {"", "Sysop Local"};
    ASSERT_EQ(RunReadDoorConfig({"TARVEX.CFG", option}), -1) << option << Output();
    EXPECT_EQ(Output(), "\xfe Local Logon\n" + prompt + prompt) << option;
    EXPECT_EQ(DoorSession.userName, "Sysop Local");
    // With no drop file to look for, the path stays as read, without a "/" added. The session gets
    // fixed values instead: no port, no speed, 60 minutes and graphics on.
    EXPECT_EQ(DoorConfig.dropPath, "/no/such/node");
    EXPECT_EQ(DoorSession.lineSpeed, 0);
    EXPECT_EQ(DoorSession.comPort, 0);
    EXPECT_EQ(DoorSession.securityLevel, 0);
    EXPECT_EQ(DoorSession.minutesLeft, 60);
    EXPECT_TRUE(DoorSession.graphics);
  }
}

TEST_F(KitStartup, LocalLogonCutsALongName) {
  WriteConfig("GAP");
  fakes.terminal.plainLines = {std::string(300, 'n')};
  ASSERT_EQ(RunReadDoorConfig({"TARVEX.CFG", "/L"}), -1);
  EXPECT_EQ(DoorSession.userName, std::string(255, 'n'));
}

TEST_F(KitStartup, LocalLogonWithoutInputEndsQuietly) {
  // No answer is queued, so the prompt meets the end of input. The program then ends with code 0
  // and no message, instead of asking forever.
  WriteConfig("GAP");
  EXPECT_EQ(RunReadDoorConfig({"TARVEX.CFG", "/L"}), 0);
  EXPECT_EQ(Output(), "\xfe Local Logon\n\xfe Please enter your name: ");
}

TEST_F(KitStartup, SecondParameterIsTheInterruptLine) {
  struct Case {
    const char* parameter;
    bool fatal;
    std::int16_t irq;
  };
  // Numbers from 0 to 15 are accepted. Text that is not wholly a number, such as X or 5x, counts
  // as 0 and is no error, while 16, -1 and the overflowing 99999999999 end the start.
  const Case cases[] = {
      {"5", false, 5},   {"0", false, 0},   {"15", false, 15},         {"X", false, 0},
      {"5x", false, 0},  {"16", true, 0},   {"-1", true, 0},           {"99999999999", true, 0},
  };
  WriteDoorSys();
  WriteConfig("GAP");
  for (const Case& c : cases) {
    ResetSession();
    ResetSerial();
    ResetSession();
    // A fresh line state is needed because an accepted case leaves the line open, and the fatal
    // cases check that it is not.
    fakes.lineState = FakeLineState{};
    fakes.terminal.plainOutput.clear();
    int code = RunInit({"TARVEX.CFG", c.parameter});
    if (c.fatal) {
      EXPECT_EQ(code, 0) << c.parameter;
      EXPECT_EQ(Output(), FatalLine("\xfe ERROR: Invalid Nonstandard IRQ!")) << c.parameter;
      // The drop file was read first; the port was never opened.
      EXPECT_EQ(DoorSession.userName, "JOHN Q. PUBLIC") << c.parameter;
      EXPECT_FALSE(fakes.lineState.open) << c.parameter;
    } else {
      EXPECT_EQ(code, -1) << c.parameter << Output();
      EXPECT_EQ(DoorSession.irqOverride, c.irq) << c.parameter;
    }
    EXPECT_TRUE(DoorKit.started) << c.parameter;
  }
}

TEST_F(KitStartup, InitOpensTheLineAtTheLockedSpeedAndPreparesTheScreen) {
  WriteDoorSys("COM2:");
  WriteConfig("GAP", "38400");
  fakes.clock.SetTime(9, 30, 15);
  // Leaves a letter and a foreign colour on the screen, so that the checks for blank rows and
  // attribute 7 show that InitDoorKit() cleared both.
  ScreenPutChar('J');
  LocalScreen.attribute = 0x1E;
  ASSERT_EQ(RunInit({"TARVEX.CFG"}), -1) << Output();

  EXPECT_EQ(CommandLine, std::vector<std::string>{"TARVEX.CFG"});
  EXPECT_TRUE(fakes.lineState.open);
  EXPECT_EQ(fakes.lineState.port, 2);
  EXPECT_EQ(fakes.lineState.speed, 38400);
  EXPECT_EQ(fakes.lineState.dataBits, 8);
  EXPECT_EQ(fakes.lineState.parity, 0);
  EXPECT_EQ(fakes.lineState.stopBits, 1);
  EXPECT_EQ(DoorSession.lineSpeed, 19200);  // the caller's speed stays for the estimates
  EXPECT_EQ(DoorSession.startTime.hours, 9);
  EXPECT_EQ(DoorSession.startTime.minutes, 30);
  EXPECT_EQ(DoorSession.startTime.seconds, 15);

  EXPECT_TRUE(fakes.terminal.opened);
  EXPECT_EQ(LocalScreen.windowTop, 1);
  EXPECT_EQ(LocalScreen.windowBottom, 23);
  EXPECT_EQ(LocalScreen.windowLeft, 1);
  EXPECT_EQ(LocalScreen.windowRight, 80);
  EXPECT_EQ(LocalScreen.attribute, 7);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(ScreenRowText(row), std::string(80, ' ')) << row;
  EXPECT_NE(ScreenRowText(24), std::string(80, ' '));  // the status line stands there
}

TEST_F(KitStartup, UnlockedLineRunsAtTheCallersSpeed) {
  WriteDoorSys("COM1:");
  WriteConfig("GAP", "0");
  ASSERT_EQ(RunInit({"TARVEX.CFG"}), -1) << Output();
  EXPECT_EQ(fakes.lineState.port, 1);
  EXPECT_EQ(fakes.lineState.speed, 19200);
}

// DOOR32.SYS names the caller's line itself: its handle, with telnet for comm type 2 unless
// TARVEX_TELNET says otherwise. Comm type 0 opens no line, unless the sysop names COM1's: then
// that port is opened at line 3's speed.
TEST_F(KitStartup, Door32OpensTheHandleOfItsDropFile) {
  struct Case {
    const char* commType;
    const char* com1;           // TARVEX_COM1, null: unset
    const char* telnetSetting;  // TARVEX_TELNET, null: unset
    bool lineOpened;
    int handle;
    bool telnet;
    int port;
  };
  const Case cases[] = {
      {"2", nullptr, nullptr, true, 7, true, 0},   {"1", nullptr, nullptr, true, 7, false, 0},
      {"0", nullptr, nullptr, false, -1, false, 0}, {"2", nullptr, "0", true, 7, false, 0},
      {"1", nullptr, "1", true, 7, true, 0},        {"2", "stdio", nullptr, true, 7, true, 0},
      {"0", "stdio", nullptr, true, -1, false, 1},
  };
  for (const Case& c : cases) {
    ResetSerial();
    ResetSession();
    fakes.lineState = FakeLineState{};
    if (c.com1) setenv("TARVEX_COM1", c.com1, 1);
    if (c.telnetSetting) setenv("TARVEX_TELNET", c.telnetSetting, 1);
    std::vector<std::string> lines = FixtureLines("door32.sys");
    lines[0] = c.commType;
    lines[2] = "57600";
    WriteFile("DOOR32.SYS", Lines(lines));
    WriteConfig("DOOR32");
    const int code = RunInit({"TARVEX.CFG"});
    // Both are removed before the first ASSERT, which leaves the test on failure and would pass
    // the settings on to later tests.
    unsetenv("TARVEX_COM1");
    unsetenv("TARVEX_TELNET");
    const std::string context = std::string("type ") + c.commType + " COM1 " +
                                (c.com1 ? c.com1 : "unset") + " telnet " +
                                (c.telnetSetting ? c.telnetSetting : "unset");
    ASSERT_EQ(code, -1) << context << Output();
    EXPECT_EQ(fakes.lineState.open, c.lineOpened) << context;
    EXPECT_EQ(fakes.lineState.handle, c.handle) << context;
    EXPECT_EQ(fakes.lineState.telnet, c.telnet) << context;
    EXPECT_EQ(fakes.lineState.port, c.port) << context;
    EXPECT_EQ(fakes.lineState.speed, c.lineOpened ? 57600 : 0) << context;
  }
}

// The line's error names the handle and the drop file as it lies on disk, not in capitals.
TEST_F(KitStartup, Door32HandleThatCannotBeUsedEndsTheStart) {
  struct Case {
    const char* handle;
    bool openerFails;
  };
  // Handle 7 fails because the fake opener is told to refuse it. Handle -1 must fail without that
  // help, and both end in the same message.
  for (const Case& c : {Case{"7", true}, Case{"-1", false}}) {
    ResetSerial();
    ResetSession();
    fakes.terminal.plainOutput.clear();
    std::vector<std::string> lines = FixtureLines("door32.sys");
    lines[1] = c.handle;
    WriteFile("door32.sys", Lines(lines));
    WriteConfig("DOOR32");
    fakes.lines.fail = c.openerFails;
    EXPECT_EQ(RunInit({"TARVEX.CFG"}), 0) << c.handle;
    EXPECT_EQ(Output(), FatalLine("\xfe ERROR: Unable to use the caller's line, DOOR32.SYS handle " +
                                  std::string(c.handle) + " (" + Folder() +
                                  "door32.sys): Bad file descriptor!"))
        << c.handle;
    EXPECT_FALSE(fakes.lineState.open) << c.handle;
  }
}

TEST_F(KitStartup, HeadlessDoorLeavesTheTerminalAlone) {
  fakes.terminal.display = false;
  WriteDoorSys();
  WriteConfig("GAP");
  ASSERT_EQ(RunInit({"TARVEX.CFG"}), -1) << Output();
  // Without a display the terminal is not opened even once, yet the screen in memory is still set
  // up, with its window ending at row 23.
  EXPECT_EQ(fakes.terminal.openCount, 0);
  EXPECT_EQ(LocalScreen.windowBottom, 23);
}

TEST_F(KitStartup, ShutdownIsDueOnlyAfterInitAndRunsOnce) {
  ShutdownDoorKit();
  EXPECT_FALSE(DoorKit.shutDown);

  WriteDoorSys("COM2:");
  WriteConfig("GAP");
  ASSERT_EQ(RunInit({"TARVEX.CFG"}), -1) << Output();
  ASSERT_NE(ScreenRowText(25), std::string(80, ' '));
  // Drops the bytes sent during the start, so that sent holds only what the shutdown writes. The
  // colour 0x4F set next shows that the attribute is really put back to 7.
  ForgetSent(fakes);
  LocalScreen.attribute = 0x4F;

  ShutdownDoorKit();
  EXPECT_TRUE(DoorKit.shutDown);
  EXPECT_EQ(fakes.lineState.sent, "\x1b[0;37;40m");  // the caller's colour back to grey
  EXPECT_TRUE(fakes.lineState.closed);
  EXPECT_EQ(ScreenRowText(24), std::string(80, ' '));
  EXPECT_EQ(ScreenRowText(25), std::string(80, ' '));
  EXPECT_EQ(LocalScreen.windowTop, 24);
  EXPECT_EQ(LocalScreen.windowBottom, 25);
  EXPECT_EQ(LocalScreen.attribute, 7);
  // The terminal is the door's to give back, after it has shown the last screen.
  EXPECT_TRUE(fakes.terminal.opened);

  // The second call must send nothing more: the grey sequence still stands there just once.
  ShutdownDoorKit();
  EXPECT_EQ(fakes.lineState.sent, "\x1b[0;37;40m");
}

TEST_F(KitStartup, ShutdownAfterAFatalStartupErrorClearsTheStatusRows) {
  // NONE is no known type, so the start fails before the line is opened. The shutdown still does
  // its work, because started was already set, and leaves the window on the status rows.
  WriteConfig("NONE");
  EXPECT_EQ(RunInit({"TARVEX.CFG"}), 0);
  EXPECT_TRUE(DoorKit.started);
  ShutdownDoorKit();
  EXPECT_TRUE(DoorKit.shutDown);
  EXPECT_EQ(LocalScreen.windowTop, 24);
  EXPECT_FALSE(fakes.lineState.open);
}

}  // namespace
}  // namespace tarvex
