// The built TARVEX10 with the sysop on line adding hostile uploads through the real
// contrib/PKUNZIP.EXE and contrib/ARJ.EXE, unzip and arj: a FILE_ID.DIZ that is a hard link
// to the door's own files, a FIFO, a bomb. No file of the door directory changes, nothing
// large is written, and a session that ends in the middle of an archiver's run (a hang-up, or
// the BBS killing the door or its group with SIGKILL) leaves no process and no work file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browse/work_place.h"
#include "e2e/headless_door.h"
#include "e2e/pty_door.h"
#include "harness/archives.h"
#include "platform/locks.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using archives::DiskUse;
using archives::FileState;
using archives::StateOf;
using e2e::ReadText;
using e2e::WriteText;

// Names in the door directory of what a session's work leaves: its work folder, an adapter's
// folder, FILE_ID.DIZ; with inside, what lies in the session's work folder instead of it.
std::vector<std::string> WorkLeftIn(const std::string& directory, bool inside = false) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (inside && name.rfind(kWorkPlacePrefix, 0) == 0) {
      for (const auto& held : fs::directory_iterator(entry.path()))
        left.push_back(name + "/" + held.path().filename().string());
    } else if (name.rfind(kWorkPlacePrefix, 0) == 0 || name.rfind("tarvex-diz.", 0) == 0 ||
               name == "FILE_ID.DIZ") {
      left.push_back(name);
    }
  }
  return left;
}

class AddFilesIntake : public e2e::SysopAddsFilesTest {
 protected:
  void TearDown() override {
    if (pid > 0) e2e::KillSession(pid);
    SysopAddsFilesTest::TearDown();
  }

  ::testing::AssertionResult ToTheSysopMenu() {
    if (auto shown = Expect("[Press Any Key]"); !shown) return shown;
    Send("x");
    return Expect("\xaf\xaf ");
  }

  // A, the path, and the question for a typed description (no FILE_ID.DIZ taken) answered N,
  // then Quit on the review.
  ::testing::AssertionResult AddWithoutDiz(const std::string& path) {
    Send("A");
    if (auto shown = Expect("Full Path and File Name : "); !shown) return shown;
    Send(path + "\r");
    if (auto shown = Expect("No File_id.diz found", 20000); !shown) return shown;
    Send("N");
    if (auto shown = Expect("[S]ave [E]dit or [Q]uit ", 5000); !shown) return shown;
    Send("Q");
    return Expect("\xaf\xaf ");
  }
};

TEST_F(AddFilesIntake, HostileArchivesGiveNoDescriptionAndChangeNoFileOfTheDoor) {
  // The door's own files as an uploader would aim at them.
  fs::create_directories(directory + "/private");
  WriteText(directory + "/private/NOTES.TXT", "private notes");
  ASSERT_EQ(chmod((directory + "/private/NOTES.TXT").c_str(), 0600), 0);
  ASSERT_EQ(chmod((directory + "/TARVEX.CFG").c_str(), 0644), 0);
  fs::create_directories(directory + "/bin");
  WriteText(directory + "/bin/TARVEX10", "the installed door");
  ASSERT_EQ(chmod((directory + "/bin/TARVEX10").c_str(), 0755), 0);
  const std::vector<std::string> decoys = {"private/NOTES.TXT", "TARVEX.CFG", "bin/TARVEX10"};
  const std::string files = directory + "/files";
  using archives::ArjSpecial;
  ASSERT_TRUE(archives::MakeSpecialArj(files, "NOTES.ARJ", ArjSpecial::HardLink));
  ASSERT_TRUE(archives::MakeSpecialArj(files, "CFG.ARJ", ArjSpecial::HardLink, "TARVEX.CFG"));
  ASSERT_TRUE(archives::MakeSpecialArj(files, "DOOR.ARJ", ArjSpecial::HardLink, "bin/TARVEX10"));
  ASSERT_TRUE(archives::MakeSpecialArj(files, "FIFO.ARJ", ArjSpecial::Fifo));
  // 1 GiB of zeros in 1 MB, its member streamed into zip (which records it as a FIFO).
  ASSERT_TRUE(archives::MakeZipBomb(files, "BOMB.ZIP", std::int64_t(1) << 30, false));
  std::map<std::string, FileState> before;
  for (const std::string& decoy : decoys) before[decoy] = StateOf(directory + "/" + decoy);
  const std::uintmax_t used = DiskUse(directory);

  Start();
  ASSERT_TRUE(ToTheSysopMenu());
  for (const char* archive : {"NOTES.ARJ", "CFG.ARJ", "DOOR.ARJ", "FIFO.ARJ", "BOMB.ZIP"}) {
    ASSERT_TRUE(AddWithoutDiz(std::string("files/") + archive)) << archive;
    EXPECT_EQ(WorkLeftIn(directory, true), std::vector<std::string>{}) << archive;
  }
  Send("Q");
  EXPECT_EQ(ExitCode(20000), 0);

  for (const std::string& decoy : decoys)
    EXPECT_EQ(StateOf(directory + "/" + decoy), before[decoy]) << decoy;
  EXPECT_EQ(WorkLeftIn(directory), std::vector<std::string>{});
  // The log and the catalogue's placeholder are all that is new.
  EXPECT_LE(DiskUse(directory), used + 64 * 1024);
}

TEST_F(AddFilesIntake, ABombThatSaysItIsAPlainFileGivesItsFirst64KiBAtOnce) {
  ASSERT_TRUE(archives::MakeZipBomb(directory + "/files", "BOMB.ZIP", std::int64_t(1) << 30, true));
  const std::uintmax_t used = DiskUse(directory);
  Start();
  ASSERT_TRUE(ToTheSysopMenu());
  Send("A");
  ASSERT_TRUE(Expect("Full Path and File Name : "));
  Send("files/BOMB.ZIP\r");
  ASSERT_TRUE(Expect("desc  1   : ", 20000)) << "a description, not the question for one";
  ASSERT_TRUE(Expect("[S]ave [E]dit or [Q]uit "));
  EXPECT_EQ(WorkLeftIn(directory, true), std::vector<std::string>{});
  Send("Q");
  ASSERT_TRUE(Expect("\xaf\xaf "));
  Send("Q");
  EXPECT_EQ(ExitCode(20000), 0);
  EXPECT_EQ(WorkLeftIn(directory), std::vector<std::string>{});
  EXPECT_LE(DiskUse(directory), used + 64 * 1024);
}

enum class SessionEnd { HangUp, KillDoor, KillDoorsGroup };

class AddFilesIntakeEnds : public AddFilesIntake,
                           public ::testing::WithParamInterface<SessionEnd> {};

// arj walks the 150,000 headers before FILE_ID.DIZ for seconds; the session ends meanwhile.
TEST_P(AddFilesIntakeEnds, DuringAnArchiverRunLeavesNoProcessAndNoWork) {
  ASSERT_TRUE(archives::MakeSlowArj(directory + "/files", "SLOW.ARJ", 150000, "slow\r\n"));
  Start();
  const pid_t session = pid;
  ASSERT_TRUE(ToTheSysopMenu());
  Send("A");
  ASSERT_TRUE(Expect("Full Path and File Name : "));
  Send("files/SLOW.ARJ\r");
  const auto arjRuns = [&] {
    for (const e2e::SessionProcess& process : e2e::ProcessesOfSession(session))
      if (process.name == "arj") return true;
    return false;
  };
  ASSERT_TRUE(e2e::PumpUntil({}, 10000, arjRuns)) << "arj did not start";

  switch (GetParam()) {
    case SessionEnd::HangUp:
      close(master);
      master = -1;
      EXPECT_EQ(ExitCode(5000), 0);
      break;
    case SessionEnd::KillDoor:
      ASSERT_EQ(kill(session, SIGKILL), 0);
      EXPECT_EQ(ExitCode(5000), 1000 + SIGKILL);
      break;
    case SessionEnd::KillDoorsGroup:
      ASSERT_EQ(kill(-session, SIGKILL), 0);
      EXPECT_EQ(ExitCode(5000), 1000 + SIGKILL);
      break;
  }
  const std::vector<e2e::SessionProcess> left = e2e::LeftInSession(session, 1000);
  EXPECT_TRUE(left.empty()) << "still running:" << e2e::Names(left);

  EXPECT_FALSE(fs::exists(directory + "/FILE_ID.DIZ"));
  if (GetParam() == SessionEnd::HangUp) {
    EXPECT_EQ(WorkLeftIn(directory), std::vector<std::string>{});
  } else {
    // A door killed outright cleans nothing: its work folder (with the adapter's inside) is
    // what the next session's clean-up removes.
    for (const std::string& name : WorkLeftIn(directory))
      EXPECT_EQ(name.rfind(kWorkPlacePrefix, 0), 0u) << name;
    EXPECT_EQ(RealLocks().RemoveStaleWorkPlaces(directory, kWorkPlacePrefix), 0);
    EXPECT_EQ(WorkLeftIn(directory), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, AddFilesIntakeEnds,
                         ::testing::Values(SessionEnd::HangUp, SessionEnd::KillDoor,
                                           SessionEnd::KillDoorsGroup),
                         [](const ::testing::TestParamInfo<SessionEnd>& info) {
                           switch (info.param) {
                             case SessionEnd::HangUp: return std::string("HangUp");
                             case SessionEnd::KillDoor: return std::string("KillDoor");
                             default: return std::string("KillDoorsGroup");
                           }
                         });

}  // namespace
}  // namespace tarvex
