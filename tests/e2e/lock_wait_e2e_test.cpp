// A node that finds the catalogue locked by another process: the built TARVEX10 on a pty line
// waits for the lock as it waits for a key, so an end signal or the caller's hang-up ends it at
// once with code 0 and its reason in the log, and a lock held to the end of the wait is told to
// the caller before the door ends with 11. tarvex-files waiting for the same lock is ended by
// SIGINT and SIGTERM at once and leaves the catalogue as it was; held to the limit, it ends
// with 3 and says why. The test holds the lock itself, with flock on TARVEX.DAT as every
// program of the door directory takes it.
#include <sys/file.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "catalogue/file_record.h"
#include "e2e/pty_door.h"

namespace tarvex {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Well inside the patience of a BBS that sends SIGTERM and then SIGKILL, far below the wait.
constexpr int kPromptlyMs = 2000;
const std::string kBusyLine = "The file catalogue is busy; please try again later.";
const std::string kTitlePrompt = "Press Any Key";

// A placeholder and one record, as the door keeps them.
std::string Catalogue() {
  std::string bytes(kRecordSize, '\0');
  FileRecord record;
  record.recordNumber = 1;
  record.name = "GAME.ZIP";
  record.path = "files/GAME.ZIP";
  record.size = "1000";
  record.date = "03/07/94";
  record.description[0] = "A game";
  RecordBytes encoded = EncodeRecord(record);
  return bytes.append(encoded.begin(), encoded.end());
}

// What the caller's screen shows as text: the bytes without their ANSI sequences.
std::string WithoutSequences(const std::string& bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != '\x1b' || at + 1 >= bytes.size() || bytes[at + 1] != '[') {
      text += bytes[at];
      continue;
    }
    at += 2;
    while (at < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[at]))) ++at;
  }
  return text;
}

// The exclusive lock on the catalogue, held by this process until it goes.
struct HeldLock {
  int fd = -1;
  explicit HeldLock(const std::string& path) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~HeldLock() {
    if (fd >= 0) close(fd);
  }
};

// The catalogue and a file for tarvex-files to add.
void WriteDoorDirectory(const std::string& directory) {
  WriteText(directory + "/TARVEX.DAT", Catalogue());
  fs::create_directories(directory + "/files");
  WriteText(directory + "/files/NEW.ZIP", "not much of an archive");
}

// tarvex-files adding the file, its messages in the file named.
pid_t StartFilesTool(const std::string& directory, const std::string& errors) {
  const std::string program = std::string(TARVEX_BINARY_DIR) + "/tarvex-files";
  pid_t pid = fork();
  if (pid == 0) {
    int nullFd = open("/dev/null", O_RDWR);
    int errorsFd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(nullFd, 0);
    dup2(nullFd, 1);
    dup2(errorsFd, 2);
    execl(program.c_str(), "tarvex-files", "-C", directory.c_str(), "add", "files/NEW.ZIP",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

class LockWaitTest : public PtyDoorTest {
 protected:
  void SetUp() override {
    PtyDoorTest::SetUp();
    WriteDoorDirectory(directory);
  }

  std::string Log() const { return ReadText(directory + "/TARVEX.LOG"); }

  // Starts the door on the pty line and comes back once it waits for the lock: its session has
  // started (the log's first line comes just before the first lock) and a moment later it has
  // still shown nothing of the title.
  ::testing::AssertionResult StartWaitingDoor() {
    StartDoor(false);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Log().find("] start ") == std::string::npos) {
      if (Clock::now() > deadline) return ::testing::AssertionFailure() << "no start line";
      ReadFor(20);
    }
    ReadFor(300);
    if (received.find(kTitlePrompt) != std::string::npos)
      return ::testing::AssertionFailure() << "the door did not wait for the lock";
    return ::testing::AssertionSuccess();
  }
};

struct EndCase {
  const char* name;
  int signal;  // 0: the caller hangs up (the pty master is closed)
  const char* reason;
};

void PrintTo(const EndCase& end, std::ostream* out) { *out << end.name; }

class DoorWaitingForTheLock : public LockWaitTest,
                              public ::testing::WithParamInterface<EndCase> {};

TEST_P(DoorWaitingForTheLock, EndsAtOnceWithCodeZeroAndItsReasonLogged) {
  const EndCase& end = GetParam();
  HeldLock held(directory + "/TARVEX.DAT");
  ASSERT_GE(held.fd, 0);
  ASSERT_TRUE(StartWaitingDoor());
  if (end.signal != 0) {
    ASSERT_EQ(kill(pid, end.signal), 0);
  } else {
    close(master);
    master = -1;
  }
  EXPECT_EQ(ExitCode(kPromptlyMs), 0) << Log() << ReadText(directory + "/door.log");
  EXPECT_NE(Log().find("] end reason=" + std::string(end.reason) + " "), std::string::npos)
      << Log();
  EXPECT_EQ(ReadText(directory + "/TARVEX.DAT"), Catalogue());
  EXPECT_EQ(received.find(kBusyLine), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DoorWaitingForTheLock,
    ::testing::Values(EndCase{"Sigterm", SIGTERM, "end-signal"},
                      EndCase{"Sighup", SIGHUP, "end-signal"},
                      EndCase{"Sigint", SIGINT, "end-signal"},
                      EndCase{"Sigquit", SIGQUIT, "end-signal"},
                      EndCase{"HangUp", 0, "lost-carrier"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The whole wait, for the door and tarvex-files side by side: this test takes its 30 seconds.
TEST_F(LockWaitTest, ALockHeldToTheLimitIsToldToTheCallerAndEndsTheDoorWithElevenTheToolWithThree) {
  HeldLock held(directory + "/TARVEX.DAT");
  ASSERT_GE(held.fd, 0);
  ASSERT_TRUE(StartWaitingDoor());
  ChildProcess tool;
  tool.pid = StartFilesTool(directory, directory + "/tool.err");
  ASSERT_GE(tool.pid, 0);
  EXPECT_EQ(ExitCode(45000), 11) << Log();
  EXPECT_NE(WithoutSequences(received).find("\r\n" + kBusyLine + "\r\n"), std::string::npos)
      << "a line of its own: " << received;
  EXPECT_EQ(received.find(kTitlePrompt), std::string::npos);
  EXPECT_NE(Log().find("] end reason=run-time-error code=11 "), std::string::npos) << Log();
  EXPECT_EQ(tool.ExitCode({}, 5000), 3);
  EXPECT_EQ(ReadText(directory + "/tool.err"),
            "tarvex-files: TARVEX.DAT: locked by another program for 30 seconds; try again "
            "later\n");
  EXPECT_EQ(ReadText(directory + "/TARVEX.DAT"), Catalogue());
}

class FilesToolWaitingForTheLock : public ::testing::TestWithParam<int> {
 protected:
  std::string directory;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-lockwait-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    WriteDoorDirectory(directory);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }
};

TEST_P(FilesToolWaitingForTheLock, EndsAtOnceByTheSignalAndLeavesTheCatalogueAsItWas) {
  HeldLock held(directory + "/TARVEX.DAT");
  ASSERT_GE(held.fd, 0);
  ChildProcess tool;
  tool.pid = StartFilesTool(directory, "/dev/null");
  ASSERT_GE(tool.pid, 0);
  // The tool is in its wait well before this; were it not, the signal would end it all the same.
  usleep(300 * 1000);
  ASSERT_TRUE(tool.Running()) << "the tool did not wait for the lock";
  ASSERT_EQ(kill(tool.pid, GetParam()), 0);
  EXPECT_EQ(tool.ExitCode({}, kPromptlyMs), 1000 + GetParam()) << "killed by the signal itself";
  EXPECT_EQ(ReadText(directory + "/TARVEX.DAT"), Catalogue());
  EXPECT_FALSE(fs::exists(directory + "/TMP$$$.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Signals, FilesToolWaitingForTheLock, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

}  // namespace
}  // namespace tarvex
