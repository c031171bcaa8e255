// The catalogue lock: counts made by several processes at once are all kept, also while
// another process packs; nested holders take one lock; a lock that stays taken ends the
// program with EAGAIN.
#include "catalogue/catalogue_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/database.h"
#include "catalogue/pack.h"
#include "catalogue/searches.h"
#include "harness/exit_code.h"
#include "harness/scenario.h"

namespace tarvex {
namespace {

FileRecord Named(const std::string& name, bool deleted = false) {
  FileRecord record;
  record.name = name;
  record.path = "/files/" + name;
  record.size = "1000";
  record.deleted = deleted ? 1 : 0;
  return record;
}

// What a node does when a download went through: the records of the path read again and
// counted under the exclusive lock.
void CountOnce(const std::string& path) {
  CatalogueLock hold(LockKind::Exclusive);
  for (std::int32_t n : RecordsWithPath(path)) {
    ReadRecord(n, CurrentRecord);
    ++CurrentRecord.downloads;
    CurrentRecord.recordNumber = n - 1;
    WriteRecord(CurrentRecord);
  }
}

// Runs the work in a child process; its exit code is the run-time error it ended with.
pid_t InChild(const std::function<void()>& work) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = ExitCodeOf(work);
    _exit(code < 0 ? 0 : code);
  }
  return pid;
}

int Waited(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

class CatalogueLockTest : public ::testing::Test {
 protected:
  Scenario scenario;
};

TEST_F(CatalogueLockTest, CountsFromFourProcessesAtOnceAreAllKeptWhileAFifthPacks) {
  constexpr int kCounters = 4;
  constexpr int kCounts = 150;
  // The deleted record lies before the counted ones, so every pack moves them.
  FileRecord twin = Named("A.ZIP");
  twin.name = "TWIN.ZIP";  // same path: every download of A.ZIP counts both
  std::vector<FileRecord> records = {Named("GONE.ZIP", true), Named("A.ZIP"), Named("B.ZIP"),
                                     twin};
  scenario.WriteCatalogue(records);
  std::vector<pid_t> children;
  for (int i = 0; i < kCounters; ++i)
    children.push_back(InChild([] {
      for (int n = 0; n < kCounts; ++n) CountOnce("/files/A.ZIP");
    }));
  children.push_back(InChild([] {
    for (int n = 0; n < 20; ++n) {
      PackDatabase();
      usleep(1000);
    }
  }));
  for (pid_t child : children) EXPECT_EQ(Waited(child), 0);
  std::vector<FileRecord> after = scenario.ReadCatalogue();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[1].name, "A.ZIP");
  EXPECT_EQ(after[1].downloads, kCounters * kCounts);
  EXPECT_EQ(after[2].downloads, 0);
  EXPECT_EQ(after[3].name, "TWIN.ZIP");
  EXPECT_EQ(after[3].downloads, kCounters * kCounts);
  EXPECT_FALSE(scenario.FileThere(kPackFileName));
}

TEST_F(CatalogueLockTest, HoldersInsideTheOutermostTakeNoLockOfTheirOwn) {
  scenario.WriteCatalogue({Named("A.ZIP")});
  FakeLocks& locks = scenario.fakes.locks;
  ReadRecord(2, CurrentRecord);
  EXPECT_EQ(locks.log, "S-");
  locks.log.clear();
  CountOnce("/files/A.ZIP");
  EXPECT_EQ(locks.log, "X-") << "the search, the read and the write are one step";
  locks.log.clear();
  {
    CatalogueLock hold(LockKind::Shared);
    CountRecords();
    ReadRecord(2, CurrentRecord);
    EXPECT_TRUE(CatalogueLockHeld(LockKind::Shared));
    EXPECT_FALSE(CatalogueLockHeld(LockKind::Exclusive));
    // flock cannot turn a shared lock into an exclusive one without letting go in between.
    EXPECT_THROW(WriteRecord(CurrentRecord), std::logic_error);
  }
  EXPECT_EQ(locks.log, "S-");
  EXPECT_EQ(locks.held, 0);
  EXPECT_FALSE(CatalogueLockHeld(LockKind::Shared));
}

TEST_F(CatalogueLockTest, ALockThatStaysTakenEndsTheProgramWithEagain) {
  scenario.WriteCatalogue({Named("A.ZIP")});
  scenario.fakes.locks.lockError = EAGAIN;
  EXPECT_EQ(ExitCodeOf([] { ReadRecord(2, CurrentRecord); }), EAGAIN);
  EXPECT_EQ(ExitCodeOf([] { CountOnce("/files/A.ZIP"); }), EAGAIN);
  EXPECT_EQ(ExitCodeOf(PackDatabase), EAGAIN);
  scenario.fakes.locks.lockError = 0;
  EXPECT_FALSE(CatalogueLockHeld(LockKind::Shared));
  EXPECT_EQ(scenario.ReadCatalogue()[1].downloads, 0);
}

TEST_F(CatalogueLockTest, WithoutACatalogueNothingIsLockedAndTheCountIsZero) {
  CountRecords();
  EXPECT_EQ(RecordCount, 0);
  EXPECT_EQ(scenario.fakes.locks.log, "");
}

}  // namespace
}  // namespace tarvex
