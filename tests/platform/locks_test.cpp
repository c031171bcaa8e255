// The real locks and work places on a temporary directory.
#include "platform/locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and the real Locks object. Lock and MakeWorkPlace answer 0 or an
// errno value and fill a handle; the tests expect its fd to be -1 when nothing is held.
class LocksTest : public ::testing::Test {
 protected:
  std::string dir;
  Locks& locks = RealLocks();

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-locks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // Counts the entries of /proc/self/fd, among them the descriptor that the iteration itself has
  // open. The number is therefore useful only for comparison with another call.
  static std::size_t OpenDescriptors() {
    std::size_t open = 0;
    for (auto entry = fs::directory_iterator("/proc/self/fd"); entry != fs::directory_iterator();
         ++entry)
      ++open;
    return open;
  }
};

// All three handles live in one process and still shut each other out, so a lock has to belong to
// its handle; classic fcntl record locks, which belong to the process, would not conflict here.
// EAGAIN means that the bound, 50 ms here, ran out, while a missing file has its own answer,
// ENOENT.
TEST_F(LocksTest, SharedLocksGoTogetherAndAnExclusiveOneWaitsItsBoundOnly) {
  const std::string file = dir + "/TARVEX.DAT";
  Write(file, "x");
  LockHandle first, second, exclusive;
  ASSERT_EQ(locks.Lock(file, LockKind::Shared, 1000, {}, first), 0);
  ASSERT_EQ(locks.Lock(file, LockKind::Shared, 1000, {}, second), 0);
  EXPECT_EQ(locks.Lock(file, LockKind::Exclusive, 50, {}, exclusive), EAGAIN);
  EXPECT_EQ(exclusive.fd, -1);
  locks.Unlock(first);
  locks.Unlock(second);
  ASSERT_EQ(locks.Lock(file, LockKind::Exclusive, 1000, {}, exclusive), 0);
  EXPECT_EQ(locks.Lock(file, LockKind::Shared, 50, {}, first), EAGAIN);
  locks.Unlock(exclusive);
  EXPECT_EQ(locks.Lock(dir + "/NONE.DAT", LockKind::Shared, 50, {}, first), ENOENT);
}

// The door's pause ends the program from inside the wait; the waiter must hold nothing then.
TEST_F(LocksTest, AWaiterPausesInShortStepsAndHoldsNothingWhenThePauseEndsTheProgram) {
  const std::string file = dir + "/TARVEX.DAT";
  Write(file, "x");
  LockHandle holder;
  ASSERT_EQ(locks.Lock(file, LockKind::Exclusive, 1000, {}, holder), 0);
  std::vector<int> pauses;
  struct Ended {};
  LockPause pause = [&](int milliseconds) {
    pauses.push_back(milliseconds);
    // Stands in for a pause that never comes back. The tenth call is recorded before the throw, so
    // the step lengths checked below include it.
    if (pauses.size() == 10) throw Ended{};
    usleep(useconds_t(milliseconds) * 1000);
  };
  LockHandle waiter;
  // Taken while the holder has the file open, so any difference afterwards comes from the waiter.
  const std::size_t openBefore = OpenDescriptors();
  // Ten steps of at most 50 ms make 500 ms, far below the bound of 20000, so the exception comes
  // before the wait could end in EAGAIN.
  EXPECT_THROW(locks.Lock(file, LockKind::Shared, 20000, pause, waiter), Ended);
  EXPECT_EQ(waiter.fd, -1);
  EXPECT_EQ(OpenDescriptors(), openBefore) << "the catalogue stays open after the end";
  for (int milliseconds : pauses) {
    EXPECT_GE(milliseconds, 1);
    EXPECT_LE(milliseconds, 50) << "a lock let go is seen within a few tens of milliseconds";
  }
  locks.Unlock(holder);
  EXPECT_EQ(locks.Lock(file, LockKind::Shared, 50, pause, waiter), 0) << "a free lock never pauses";
  locks.Unlock(waiter);
}

TEST_F(LocksTest, AWaiterOnAFileRenamedOverLocksTheNewFile) {
  const std::string file = dir + "/TARVEX.DAT";
  Write(file, "old");
  LockHandle packing;
  ASSERT_EQ(locks.Lock(file, LockKind::Exclusive, 1000, {}, packing), 0);
  LockHandle waiter;
  int answer = -1;
  std::thread reader([&] { answer = locks.Lock(file, LockKind::Shared, 20000, {}, waiter); });
  usleep(50 * 1000);  // the reader is waiting on the old file by now, or comes after the rename
  Write(dir + "/TMP$$$.DAT", "new");
  // The rename comes before the unlock, so a reader that then gets the lock on the old file finds
  // another file under the name and has to start over with that one.
  ASSERT_EQ(rename((dir + "/TMP$$$.DAT").c_str(), file.c_str()), 0);
  locks.Unlock(packing);
  // The thread writes answer and waiter, so both may be read only after the join.
  reader.join();
  ASSERT_EQ(answer, 0);
  struct stat held, named;
  ASSERT_EQ(fstat(waiter.fd, &held), 0);
  ASSERT_EQ(stat(file.c_str(), &named), 0);
  // The inode of the locked descriptor must be the one the name leads to now; a lock left on the
  // old file would show a different number.
  EXPECT_EQ(held.st_ino, named.st_ino);
  locks.Unlock(waiter);
}

TEST_F(LocksTest, AWorkPlaceIsPrivateAndGoesWithItsFiles) {
  WorkPlace a, b;
  ASSERT_EQ(locks.MakeWorkPlace(dir, "TVWORK.", a), 0);
  ASSERT_EQ(locks.MakeWorkPlace(dir, "TVWORK.", b), 0);
  EXPECT_NE(a.path, b.path);
  // Seven characters of "TVWORK." and six that make the name unique.
  EXPECT_EQ(fs::path(a.path).filename().string().size(), 13u);
  struct stat info;
  ASSERT_EQ(stat(a.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  Write(a.path + "/FILES.DL", "x");
  Write(a.path + "/TARVEX.TXT", "y");
  // Kept apart so that the check below does not depend on what the removal leaves in a.
  const std::string made = a.path;
  EXPECT_EQ(locks.RemoveWorkPlace(a), 0);
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(a.fd, -1);
  EXPECT_TRUE(fs::exists(b.path));
  locks.RemoveWorkPlace(b);
}

// A place from MakeWorkPlace stays claimed while its handle is open, whereas the folder made by
// hand below has no claim and counts as left behind. A name qualifies with exactly six characters
// after the prefix: dead01 does, toolong1 with its eight does not.
TEST_F(LocksTest, OnlyUnclaimedWorkPlacesAreCleanedUp) {
  WorkPlace live;
  ASSERT_EQ(locks.MakeWorkPlace(dir, "TVWORK.", live), 0);
  fs::create_directory(dir + "/TVWORK.dead01");  // a killed session's
  Write(dir + "/TVWORK.dead01/FILES.DL", "x");
  // An adapter killed with the session leaves its own folder inside, a link to keep among it.
  fs::create_directory(dir + "/TVWORK.dead01/tarvex-diz.a1b2c3");
  Write(dir + "/TVWORK.dead01/tarvex-diz.a1b2c3/FILE_ID.DIZ", "d");
  // Opening a FIFO for reading blocks until a writer comes, so the cleanup has to remove it
  // without such an open.
  ASSERT_EQ(mkfifo((dir + "/TVWORK.dead01/tarvex-diz.a1b2c3/stream").c_str(), 0600), 0);
  fs::create_directory(dir + "/TVWORK.toolong1");  // not a name of ours
  fs::create_directory(dir + "/elsewhere");
  Write(dir + "/elsewhere/KEEP", "k");
  // The name has the right length, so only its being a link keeps it from being treated as a work
  // place.
  fs::create_directory_symlink(dir + "/elsewhere", dir + "/TVWORK.link01");
  // This link goes away with the dead folder around it, but KEEP behind it must survive.
  fs::create_directory_symlink(dir + "/elsewhere", dir + "/TVWORK.dead01/tarvex-diz.a1b2c3/to");
  EXPECT_EQ(locks.RemoveStaleWorkPlaces(dir, "TVWORK."), 0);
  EXPECT_FALSE(fs::exists(dir + "/TVWORK.dead01"));
  EXPECT_TRUE(fs::exists(live.path));
  EXPECT_TRUE(fs::exists(dir + "/TVWORK.toolong1"));
  EXPECT_TRUE(fs::exists(dir + "/elsewhere/KEEP")) << "a link is never followed";
  locks.RemoveWorkPlace(live);
}

}  // namespace
}  // namespace tarvex
