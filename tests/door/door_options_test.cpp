/*
 * Drives ReadDoorOptions and IsSysop with tables of inputs and checks the globals they share. The
 * first test fills DoorSession and DoorConfig by hand. The others name a file in CommandLine, let
 * the reader load it and look at DoorConfig, or at the ProgramExit that is thrown when the file is
 * not there.
 */
#include "door/door_options.h"

#include <gtest/gtest.h>

#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "harness/scenario.h"
#include "platform/program_exit.h"

namespace tarvex {
namespace {

TEST(DoorOptionsTest, SysopIsLineSixEqualToTheLevelAsPlainDecimalText) {
  struct Case {
    std::int16_t level;
    std::string line6;
    bool sysop;
  };
  // Text is compared, not numbers, so for level 100 both "0100" and "+100" fail although their
  // value is the same.
  const Case cases[] = {
      {100, "100", true},    {100, "100 ", false}, {100, " 100", false}, {100, "0100", false},
      {100, "+100", false},  {0, "0", true},       {0, "", false},       {-5, "-5", true},
      {-5, "5", false},      {32767, "32767", true}, {-32768, "-32768", true},
  };
  for (const Case& c : cases) {
    ResetSession();
    DoorSession.securityLevel = c.level;
    DoorConfig.sysopLevel = c.line6;
    EXPECT_EQ(IsSysop(), c.sysop) << c.level << " vs '" << c.line6 << "'";
  }
}

TEST(DoorOptionsTest, LinesSixToEightAreTakenAsTheyStandAndMissingOnesAreEmpty) {
  struct Case {
    std::string content;
    std::string sysopLevel, downloadProgram, allowOverTime;
  };
  const std::string five = "GAP\r\n.\r\nBBS\r\nSysop\r\n0\r\n";
  const Case cases[] = {
      {five + "1000\r\nDSZ.EXE\r\nNO\r\n", "1000", "DSZ.EXE", "NO"},
      {five + " 1000 \r\ngsz.exe\r\nno", " 1000 ", "gsz.exe", "no"},
      {five + "1000\r\nGSZ.EXE\r\n", "1000", "GSZ.EXE", ""},
      {five, "", "", ""},
      {"GAP\r\n", "", "", ""},
      {five + "1000\nDSZ.EXE\nYES\n", "1000", "DSZ.EXE", "YES"},
      {five + std::string(300, 'x') + "\r\nDSZ.EXE\r\nNO\r\n", std::string(255, 'x'), "DSZ.EXE",
       "NO"},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.WriteFile("OPTIONS.CFG", c.content);
    CommandLine = {"OPTIONS.CFG"};
    DoorConfig.allowOverTime = "stale";
    ReadDoorOptions();
    EXPECT_EQ(DoorConfig.sysopLevel, c.sysopLevel);
    EXPECT_EQ(DoorConfig.downloadProgram, c.downloadProgram);
    EXPECT_EQ(DoorConfig.allowOverTime, c.allowOverTime);
  }
}

TEST(DoorOptionsTest, AConfigurationThatCannotBeReadIsARunTimeErrorWithItsErrorNumber) {
  Scenario scenario;
  CommandLine = {"GONE.CFG"};
  try {
    ReadDoorOptions();
    FAIL() << "the program did not end";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.code, ENOENT);
  }
}

}  // namespace
}  // namespace tarvex
