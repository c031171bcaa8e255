// A caller whose modem holds CTS down and then hangs up: no pty or socket has CTS, so the
// door's wait for it is shown on the fake line. Every byte would wait its two-minute budget;
// once the carrier is gone the door gives up on the byte within a slice, drops the rest at
// once and ends at the next key wait, with code 0 and nothing of the catalogue changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browse_fixture.h"
#include "catalogue/database.h"
#include "harness/scenario.h"

namespace tarvex {
namespace {

TEST(CtsHangUp, ACallerHangingUpWhileCtsHoldsTheDoorBackEndsItWithinTwoSeconds) {
  for (bool ansi : {true, false}) {
    Scenario scenario;
    std::vector<std::string> lines(20, "0");
    lines[0] = "COM1:";
    lines[1] = "2400";
    lines[9] = "JOHN CALLER";
    lines[14] = "10";
    lines[18] = "60";
    lines[19] = ansi ? "GR" : "NG";
    std::string doorSys;
    for (const std::string& line : lines) doorSys += line + "\r\n";
    scenario.WriteConfig({"GAP", ".", "Test BBS", "Test Sysop", "0", "1000", "DSZ.EXE", "NO"});
    scenario.WriteFile("DOOR.SYS", doorSys);
    scenario.WriteCatalogue(TestFiles(3));
    const std::string catalogue = scenario.ReadFile(kDatabaseName);
    scenario.fakes.lineState.ctsBlocked = true;
    const std::int64_t hangUp = scenario.fakes.clock.nowMs + 10 * 1000;
    scenario.fakes.lineState.hangUpAtMs = hangUp;
    EXPECT_EQ(scenario.Run({"TARVEX.CFG"}), 0);
    EXPECT_GE(scenario.fakes.clock.nowMs, hangUp) << "the door ended before the hang-up";
    EXPECT_LE(scenario.fakes.clock.nowMs - hangUp, 2000) << (ansi ? "ANSI" : "plain");
    EXPECT_EQ(scenario.Sent(), "");
    EXPECT_TRUE(scenario.fakes.lineState.closed);
    EXPECT_FALSE(scenario.fakes.terminal.opened);
    EXPECT_EQ(scenario.ReadFile(kDatabaseName), catalogue);
  }
}

}  // namespace
}  // namespace tarvex
