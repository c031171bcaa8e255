// The BBS kills the built TARVEX10 with SIGKILL in the middle of a Zmodem send through the real
// contrib/GSZ.EXE and lrzsz: the door cannot stop anything itself, and still nothing it started
// may go on on the caller's line. The door's line is a pty slave; the test is the caller on the
// master side, with lrzsz's receiver on a socket that the test relays to the master for as long
// as it likes (a receiver on the master itself would flush the door's side of the pty along with
// its own).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/title_screen.h"
#include "e2e/catalogue_files.h"
#include "e2e/headless_door.h"
#include "e2e/pty_door.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using e2e::Names;
using e2e::ProcessesOfSession;
using e2e::ReadText;
using e2e::SessionProcess;

enum class Kill { Door, DoorsGroup };

class DoorKilledDuringATransfer : public e2e::PtyDoorTest,
                                  public ::testing::WithParamInterface<Kill> {
 protected:
  std::string tmp;  // the door's TMPDIR: what its programs leave there is seen
  pid_t session = -1;  // the door's pid, which stays its session's id after its death
  pid_t receiver = -1;
  int socket = -1;

  void SetUp() override {
    PtyDoorTest::SetUp();
    if (HasFatalFailure()) return;
    tmp = directory + "/tmp";
    fs::create_directories(tmp);
    fs::create_directories(directory + "/files");
    fs::create_directories(directory + "/receive");
    fs::create_directories(directory + "/late");
  }

  void TearDown() override {
    StopReceiver();
    if (session > 0) e2e::KillSession(session);
    PtyDoorTest::TearDown();
  }

  void StartReceiver(const std::string& in) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    receiver = e2e::StartReceiver({"rz", "-y"}, in, pair[1]);
    close(pair[1]);
    socket = pair[0];
  }

  void StopReceiver() {
    if (receiver > 0) {
      kill(receiver, SIGKILL);
      waitpid(receiver, nullptr, 0);
    }
    if (socket >= 0) close(socket);
    receiver = -1;
    socket = -1;
  }

  // Relays between the master and the receiver until the time is up or, with a limit, that
  // many bytes of the door's came; gives the number of the door's bytes relayed.
  std::size_t Relay(int milliseconds, std::size_t limit = 0, std::string first = "") {
    if (!first.empty()) send(socket, first.data(), first.size(), MSG_NOSIGNAL);
    std::size_t relayed = first.size();
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < deadline && (limit == 0 || relayed < limit)) {
      pollfd fds[2] = {{master, POLLIN, 0}, {socket, POLLIN, 0}};
      poll(fds, 2, 20);
      char buffer[65536];
      ssize_t got;
      if ((fds[0].revents & POLLIN) && (got = read(master, buffer, sizeof buffer)) > 0) {
        relayed += std::size_t(got);
        send(socket, buffer, std::size_t(got), MSG_NOSIGNAL);
      }
      if ((fds[1].revents & POLLIN) && (got = read(socket, buffer, sizeof buffer)) > 0)
        (void)!write(master, buffer, std::size_t(got));
    }
    return relayed;
  }

  // From the title to the Zmodem send of the catalogue's first file.
  void StartTheSend() {
    StartDoor(false, e2e::ContribPath(), {"TMPDIR=" + tmp});
    session = pid;
    std::string title;
    for (const std::string& text : AnsiTitleTexts()) title += text;
    ASSERT_TRUE(Expect(title, 10000));
    Send("x");
    ASSERT_TRUE(Expect("Quit To BBS"));
    Send("V");
    ASSERT_TRUE(Expect("ontinue "));
    Send("M");
    ASSERT_TRUE(Expect("File Number : "));
    Send("1");
    ASSERT_TRUE(Expect("ontinue "));
    Send("D");
    ASSERT_TRUE(Expect("Select Protocol :"));
    Send("Z");
    ASSERT_TRUE(Expect("Zmodem"));
  }
};

// The caller's receiver has taken a part of a big file and then stops reading, so that sz is in
// the middle of it. Then the BBS kills the door, or the door's whole group.
TEST_P(DoorKilledDuringATransfer, NothingOfTheDoorsGoesOnAndALateReceiverGetsNothing) {
  const std::string content = e2e::RandomBytes(4000000, 21);
  e2e::WriteCatalogue(directory, {{"BIG.BIN", content}});
  StartTheSend();
  if (HasFatalFailure()) return;
  StartReceiver(directory + "/receive");
  ASSERT_GE(Relay(20000, 200000, received.substr(readFrom)), 200000u) << "the send did not start";
  const std::vector<SessionProcess> running = ProcessesOfSession(pid);
  ASSERT_NE(Names(running).find(" sz("), std::string::npos) << Names(running);
  StopReceiver();

  kill(GetParam() == Kill::Door ? session : -session, SIGKILL);
  ASSERT_EQ(waitpid(session, nullptr, 0), session);
  pid = -1;
  const std::vector<SessionProcess> left = e2e::LeftInSession(session, 1000);
  EXPECT_TRUE(left.empty()) << "still running a second after the door's death:" << Names(left)
                            << " (it ran" << Names(running) << ")";
  EXPECT_TRUE(fs::is_empty(tmp)) << "left in TMPDIR: " << fs::directory_iterator(tmp)->path();

  // What the door's side had written before is the pty's; a receiver that comes now gets
  // nothing more.
  ReadFor(200);
  StartReceiver(directory + "/late");
  EXPECT_EQ(Relay(3000), 0u);
  StopReceiver();
  EXPECT_TRUE(fs::is_empty(directory + "/late"));
  EXPECT_NE(ReadText(directory + "/receive/BIG.BIN"), content);
}

INSTANTIATE_TEST_SUITE_P(ZmodemSend, DoorKilledDuringATransfer,
                         ::testing::Values(Kill::Door, Kill::DoorsGroup),
                         [](const ::testing::TestParamInfo<Kill>& info) {
                           return std::string(info.param == Kill::Door ? "TheDoor"
                                                                       : "TheDoorsGroup");
                         });

}  // namespace
}  // namespace tarvex
