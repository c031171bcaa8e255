// The whole door with one file step failing, at every call of that step in turn: browsing,
// a counted download (FILES.DL), the all-files list (TARVEX.TXT), Add Files and an edit that
// the Quit packs. Whatever fails, the door ends through its one end path with the run-time
// error as its exit code (or goes on, where the failure is one it tolerates), the sysop's
// terminal and the caller's line are given back, and TARVEX.DAT holds the records it had or
// the ones the session made, never anything else. The pack's own steps are taken apart in
// tests/catalogue/pack_test.cpp.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "browse/browse_fixture.h"
#include "catalogue/database.h"
#include "harness/faulty_files.h"
#include "harness/scenario.h"

namespace tarvex {
namespace {

constexpr std::int64_t kLater = 60 * 1000;  // after a child program's leftovers are thrown away

std::string DoorSys(int level) {
  std::vector<std::string> lines(20, "0");
  lines[0] = "COM1:";
  lines[1] = "2400";
  lines[9] = level == 1000 ? "JANE SYSOP" : "JOHN CALLER";
  lines[14] = std::to_string(level);
  lines[18] = "60";
  lines[19] = "NG";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// One session: who calls, what is typed at once and what a minute later, and whether the
// caller hangs up then instead.
struct Script {
  std::string keys;
  std::string laterKeys;
  bool hangUpLater = false;
};

struct Flow {
  const char* name;
  int level;
  // Every script's clean result is a state TARVEX.DAT may be left in; the first is the flow.
  std::vector<Script> scripts;
};

const Flow kFlows[] = {
    {"browse and info", 10, {{"xVCPI1\rSQ", ""}}},
    {"counted download", 10, {{"xVM1DZ", "SQ"}}},
    {"all-files list", 10, {{"xFZ", "Q"}}},
    {"add files", 1000, {{"xANEW.ZIP\r", "SQ"}}},
    // The edit saved and the catalogue packed at the Quit, or the edit saved and no pack.
    {"edit then pack", 1000, {{"xEfile02\rZQ", "E\rQ"}, {"xEfile02\rZQ", "", true}}},
};

void PrintTo(const Flow& flow, std::ostream* out) { *out << flow.name; }

struct Outcome {
  int code = -1;
  bool terminalGivenBack = false;
  bool lineGivenBack = false;
  bool faulted = false;
  std::string catalogue;
};

class FileFaults : public ::testing::TestWithParam<Flow> {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) savedPath_ = path;
    // PKUNZIP.EXE is found in the door's directory and nowhere else.
    setenv("PATH", "/nonexistent", 1);
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // One session in a fresh directory; with a fault planned when step is given.
  Outcome RunOnce(const Script& script, const FileStep* step = nullptr, int nth = 0,
                  int error = 0) {
    const Flow& flow = GetParam();
    Scenario scenario;
    scenario.WriteConfig({"GAP", ".", "Test BBS", "Test Sysop", "0", "1000", "DSZ.EXE", "NO"});
    scenario.WriteFile("DOOR.SYS", DoorSys(flow.level));
    scenario.WriteCatalogue(TestFiles(3));
    scenario.WriteFile("NEW.ZIP", "PK not really");
    scenario.WriteFile("PKUNZIP.EXE", "#!/bin/sh\n");
    scenario.fakes.process.onRun = [&scenario](const RecordedRun& run) {
      if (run.program.find("PKUNZIP.EXE") != std::string::npos)
        scenario.WriteFile("FILE_ID.DIZ", "New file\r\nsecond line\r\n");
    };
    scenario.fakes.CallerTypes(script.keys);
    const std::int64_t later = scenario.fakes.clock.nowMs + kLater;
    scenario.fakes.CallerTypes(script.laterKeys, later);
    if (script.hangUpLater) scenario.fakes.lineState.hangUpAtMs = later;
    FaultyFiles files;
    if (step) files.FailAt(*step, nth, error);
    ThePlatform().files = &files;
    Outcome outcome;
    outcome.code = scenario.Run({"TARVEX.CFG"});
    ThePlatform().files = &RealFiles();
    outcome.faulted = files.Failed();
    // A fault at start-up may come before either was taken.
    outcome.terminalGivenBack = !scenario.fakes.terminal.opened;
    outcome.lineGivenBack = !scenario.fakes.lineState.open;
    outcome.catalogue = scenario.ReadFile(kDatabaseName);
    return outcome;
  }

 private:
  std::string savedPath_;
};

TEST_P(FileFaults, AFailedStepEndsWithItsErrorAndLeavesTheOldCatalogueOrTheNewOne) {
  const Flow& flow = GetParam();
  std::string old;
  {
    Scenario scenario;
    scenario.WriteCatalogue(TestFiles(3));
    old = scenario.ReadFile(kDatabaseName);
  }
  std::vector<std::string> accepted{old};
  for (const Script& script : flow.scripts) {
    Outcome clean = RunOnce(script);
    ASSERT_EQ(clean.code, 0) << "the flow itself fails";
    accepted.push_back(clean.catalogue);
  }
  const std::string wanted = accepted[1];

  struct Fault {
    FileStep step;
    int error;
  };
  // A full disk where one shows itself, a device error at every step.
  const Fault faults[] = {
      {FileStep::Create, ENOSPC}, {FileStep::Write, ENOSPC}, {FileStep::Flush, ENOSPC},
      {FileStep::Close, ENOSPC},  {FileStep::Create, EIO},   {FileStep::Open, EIO},
      {FileStep::Read, EIO},      {FileStep::Write, EIO},    {FileStep::Seek, EIO},
      {FileStep::Length, EIO},    {FileStep::Flush, EIO},    {FileStep::Close, EIO},
      {FileStep::Delete, EIO},    {FileStep::Rename, EIO},
  };
  for (const Fault& fault : faults) {
    for (int nth = 1; nth < 1000; ++nth) {
      const Outcome run = RunOnce(flow.scripts[0], &fault.step, nth, fault.error);
      const std::string where = std::string(FileStepName(fault.step)) + " #" +
                                std::to_string(nth) + " errno " + std::to_string(fault.error);
      if (!run.faulted) {
        EXPECT_EQ(run.code, 0) << where;
        EXPECT_EQ(run.catalogue, wanted) << where;
        break;
      }
      EXPECT_TRUE(run.code == fault.error || run.code == 0) << where << ": exit " << run.code;
      EXPECT_TRUE(run.terminalGivenBack) << where;
      EXPECT_TRUE(run.lineGivenBack) << where;
      bool known = false;
      for (const std::string& state : accepted) known = known || run.catalogue == state;
      EXPECT_TRUE(known) << where << ": TARVEX.DAT of " << run.catalogue.size() << " bytes is "
                         << "neither the old catalogue nor the new one";
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Door, FileFaults, ::testing::ValuesIn(kFlows),
                         [](const ::testing::TestParamInfo<Flow>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace tarvex
