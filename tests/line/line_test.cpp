#include "line/line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/signals.h"

namespace tarvex {
namespace {

using Clock_ = std::chrono::steady_clock;

// Waits in the real clock are checked against a bound far above the wake-up time and far below
// the time asked for: they must end because of the event, not the time limit.
constexpr int kLongWaitMs = 20000;
constexpr auto kWokeSoon = std::chrono::milliseconds(5000);

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

std::string ReadAvailable(int fd, int waitMs) {
  std::string got;
  pollfd input{fd, POLLIN, 0};
  while (poll(&input, 1, waitMs) > 0 && (input.revents & POLLIN)) {
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, std::size_t(n));
    waitMs = 50;
  }
  return got;
}

std::string ReceiveWithin(Line& line, std::size_t want) {
  std::string got;
  auto until = Clock_::now() + kWokeSoon;
  while (got.size() < want && Clock_::now() < until) {
    std::uint8_t buffer[64];
    std::size_t n = line.Receive(buffer, sizeof buffer);
    got.append(reinterpret_cast<char*>(buffer), n);
    if (n == 0) poll(nullptr, 0, 5);
  }
  return got;
}

// A pseudo-terminal pair: the door opens the slave by its path, as it would open a modem
// emulator's pty; the test plays the caller on the master. The slave starts as a pty does,
// cooked with echo and CR/LF translation.
class PlatformLinePty : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slavePath = ptsname(master);
    // A second opening of the slave keeps the pty alive and shows its settings from outside.
    watcher = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watcher, 0);
    ASSERT_EQ(tcgetattr(watcher, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);
    setenv("TARVEX_COM1", slavePath.c_str(), 1);
    ClearEndSignal();
  }
  void TearDown() override {
    unsetenv("TARVEX_COM1");
    if (master >= 0) close(master);
    if (watcher >= 0) close(watcher);
    InstallPlatform(Platform{});
    ClearEndSignal();
  }

  std::unique_ptr<Line> OpenLine() {
    std::string error;
    std::unique_ptr<Line> line = RealLineOpener().Open(1, error);
    EXPECT_NE(line, nullptr) << error;
    return line;
  }

  // The real clock's wait, watching only the line.
  static void WaitOn(Line* line) { RealClock().WaitForInput(WaitSet{nullptr, line}, kLongWaitMs); }

  void CloseMaster() {
    close(master);
    master = -1;
  }

  int master = -1;
  int watcher = -1;
  std::string slavePath;
  termios before{};
};

TEST_F(PlatformLinePty, LineIsRawWithoutEchoAndGetsItsSettingsBackAtClose) {
  std::unique_ptr<Line> line = OpenLine();
  ASSERT_NE(line, nullptr);

  // Ctrl+C, CR and DEL arrive as they are: no signal key, no CR to LF, no erase.
  const char fromCaller[] = {0x03, 0x0d, 0x7f, 'x'};
  ASSERT_EQ(write(master, fromCaller, sizeof fromCaller), ssize_t(sizeof fromCaller));
  EXPECT_EQ(ReceiveWithin(*line, 4), std::string(fromCaller, sizeof fromCaller));
  // Nothing was echoed back to the caller.
  EXPECT_EQ(ReadAvailable(master, 100), "");

  // Bytes to the caller go out unchanged: no LF to CR LF.
  const std::uint8_t toCaller[] = {'o', 'k', '\n', 0x1b};
  EXPECT_EQ(line->Send(toCaller, sizeof toCaller, 1000), sizeof toCaller);
  EXPECT_EQ(ReadAvailable(master, 1000), std::string("ok\n\x1b"));

  line->Close();
  termios after;
  ASSERT_EQ(tcgetattr(watcher, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
}

TEST_F(PlatformLinePty, ReceiveNeverBlocksOnAnEmptyLine) {
  std::unique_ptr<Line> line = OpenLine();
  ASSERT_NE(line, nullptr);
  std::uint8_t buffer[16];
  EXPECT_EQ(line->Receive(buffer, sizeof buffer), 0u);
  EXPECT_TRUE(line->Carrier());
}

TEST_F(PlatformLinePty, CarrierLastsWhileThePeerHoldsThePty) {
  std::unique_ptr<Line> line = OpenLine();
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->Carrier());
  CloseMaster();
  EXPECT_FALSE(line->Carrier());
  const std::uint8_t byte = 'x';
  EXPECT_EQ(line->Send(&byte, 1, 100), 0u);
}

TEST_F(PlatformLinePty, WaitForInputWakesWhenTheCallerTypes) {
  std::unique_ptr<Line> line = OpenLine();
  ASSERT_NE(line, nullptr);
  std::thread caller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(master, "k", 1), 1);
  });
  auto start = Clock_::now();
  WaitOn(line.get());
  auto waited = Clock_::now() - start;
  caller.join();
  EXPECT_LT(waited, kWokeSoon);
  EXPECT_EQ(ReceiveWithin(*line, 1), "k");
}

TEST_F(PlatformLinePty, WaitForInputWakesOnHangUpAndReturnsAtOnceAfterwards) {
  std::unique_ptr<Line> line = OpenLine();
  ASSERT_NE(line, nullptr);
  close(watcher);  // only the door's own opening is left on the slave
  watcher = -1;
  std::thread caller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CloseMaster();
  });
  auto start = Clock_::now();
  WaitOn(line.get());
  caller.join();
  EXPECT_LT(Clock_::now() - start, kWokeSoon);
  EXPECT_FALSE(line->Carrier());
  start = Clock_::now();
  WaitOn(line.get());
  EXPECT_LT(Clock_::now() - start, kWokeSoon);
}

// The carrier check right after a wait answers from what the wait saw; anything done on the line
// in between, or a second check, looks again.
TEST_F(PlatformLinePty, CarrierAfterAWaitIsWhatTheWaitSawUntilTheLineIsUsed) {
  std::unique_ptr<Line> line = OpenLine();
  ASSERT_NE(line, nullptr);
  close(watcher);
  watcher = -1;
  RealClock().WaitForInput(WaitSet{nullptr, line.get()}, 10);
  CloseMaster();
  EXPECT_TRUE(line->Carrier());  // there when the wait ended
  EXPECT_FALSE(line->Carrier());

  SetUp();  // a fresh pty: the bytes read in between make the check look again
  line = OpenLine();
  ASSERT_NE(line, nullptr);
  close(watcher);
  watcher = -1;
  RealClock().WaitForInput(WaitSet{nullptr, line.get()}, 10);
  CloseMaster();
  std::uint8_t buffer[4];
  line->Receive(buffer, sizeof buffer);
  EXPECT_FALSE(line->Carrier());
}

// (A pty keeps 8 data bits without parity whatever it is told, so the format is not seen here.)
TEST_F(PlatformLinePty, SpeedIsTheNearestStandardRate) {
  std::unique_ptr<Line> line = OpenLine();
  ASSERT_NE(line, nullptr);
  struct Case {
    std::int32_t asked;
    speed_t want;
  } cases[] = {{2400, B2400}, {56000, B57600}, {33600, B38400}, {115200, B115200},
               {1000000, B921600}, {110, B300}};
  for (const Case& c : cases) {
    line->SetSpeed(c.asked);
    termios now;
    ASSERT_EQ(tcgetattr(watcher, &now), 0);
    EXPECT_EQ(cfgetospeed(&now), c.want) << c.asked;
  }
}

// The end signals are blocked outside waits; one sent while the door works must still end the
// next wait, and one that arrives during the wait must end it at once.
TEST_F(PlatformLinePty, EndSignalEndsWaitAndPause) {
  InstallSignalHandlers();
  std::unique_ptr<Line> line = OpenLine();
  ASSERT_NE(line, nullptr);

  std::thread bbs([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);
  });
  auto start = Clock_::now();
  WaitOn(line.get());
  bbs.join();
  EXPECT_LT(Clock_::now() - start, kWokeSoon);
  EXPECT_TRUE(EndSignalReceived());

  ClearEndSignal();
  kill(getpid(), SIGHUP);  // pending until the pause lets it through
  start = Clock_::now();
  RealClock().Pause(kLongWaitMs);
  EXPECT_LT(Clock_::now() - start, kWokeSoon);
  EXPECT_TRUE(EndSignalReceived());

  // A wait that finds the caller's bytes there at once, as a stream keeps them, never sleeps;
  // the signal is let in all the same.
  ClearEndSignal();
  ASSERT_EQ(write(master, "x", 1), 1);
  kill(getpid(), SIGTERM);
  WaitOn(line.get());
  EXPECT_TRUE(EndSignalReceived());
}

// COM2 as a descriptor the BBS passed on ("fd:N"); null (with the reason) when it did not open.
std::unique_ptr<Line> OpenInherited(int fd) {
  setenv("TARVEX_COM2", ("fd:" + std::to_string(fd)).c_str(), 1);
  std::string error;
  std::unique_ptr<Line> line = RealLineOpener().Open(2, error);
  unsetenv("TARVEX_COM2");
  EXPECT_NE(line, nullptr) << error;
  return line;
}

TEST(PlatformLineSocket, InheritedDescriptorCarriesBytesAndLosesCarrierWhenThePeerCloses) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::unique_ptr<Line> line = OpenInherited(pair[0]);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Fd(), pair[0]);

  const std::uint8_t hello[] = {'h', 'i'};
  EXPECT_EQ(line->Send(hello, 2, 1000), 2u);
  EXPECT_EQ(ReadAvailable(pair[1], 1000), "hi");

  // Bytes sent before the hang-up are still read; then the carrier is gone.
  ASSERT_EQ(write(pair[1], "zz", 2), 2);
  close(pair[1]);
  EXPECT_TRUE(line->Carrier());
  EXPECT_EQ(ReceiveWithin(*line, 2), "zz");
  std::uint8_t buffer[4];
  line->Receive(buffer, sizeof buffer);
  EXPECT_FALSE(line->Carrier());

  // An inherited descriptor belongs to whoever passed it: the door leaves it open.
  line->Close();
  EXPECT_GE(fcntl(pair[0], F_GETFD), 0);
  close(pair[0]);
}

TEST(PlatformLineSocket, CarrierIsGoneAtOnceWhenThePeerClosedWithNothingUnread) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::unique_ptr<Line> line = OpenInherited(pair[0]);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->Carrier());
  close(pair[1]);
  EXPECT_FALSE(line->Carrier());
  line->Close();
  close(pair[0]);
}

// The descriptor the BBS passed on is shared with it and with the door's children, which
// expect it blocking: a line that has no room takes what fits and waits no longer than it is
// told, and the descriptor is never left non-blocking; what the caller then reads makes room.
TEST(PlatformLineShared, FullLineTakesWhatFitsAndLeavesTheSharedDescriptorBlocking) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  struct Case {
    const char* kind;
    int lineFd;    // the door's line: the pty's slave, or a pipe's end it writes to
    int callerFd;  // where the caller reads
  } cases[] = {{"pty", slave, master}, {"pipe", pipeEnds[1], pipeEnds[0]}};
  for (const Case& c : cases) {
    std::unique_ptr<Line> line = OpenInherited(c.lineFd);
    ASSERT_NE(line, nullptr) << c.kind;
    const std::string block(1 << 20, 'x');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
    const auto start = Clock_::now();
    const std::size_t taken = line->Send(bytes, block.size(), 200);
    EXPECT_LT(Clock_::now() - start, kWokeSoon) << c.kind;
    EXPECT_GT(taken, 0u) << c.kind;
    EXPECT_LT(taken, block.size()) << c.kind;
    EXPECT_FALSE(fcntl(c.lineFd, F_GETFL) & O_NONBLOCK) << c.kind;
    EXPECT_EQ(line->Send(bytes, block.size(), 0), 0u) << c.kind;
    EXPECT_TRUE(line->Carrier()) << c.kind;

    std::string read(taken, '\0');
    std::size_t got = 0;
    while (got < taken) {
      const ssize_t n = ::read(c.callerFd, read.data() + got, taken - got);
      ASSERT_GT(n, 0) << c.kind;
      got += std::size_t(n);
    }
    EXPECT_EQ(read, block.substr(0, taken)) << c.kind;
    EXPECT_GT(line->Send(bytes, 1000, 1000), 0u) << c.kind;
    EXPECT_FALSE(fcntl(c.lineFd, F_GETFL) & O_NONBLOCK) << c.kind;
    line->Close();
    EXPECT_GE(fcntl(c.lineFd, F_GETFD), 0) << c.kind;
  }
  for (int fd : {master, slave, pipeEnds[0], pipeEnds[1]}) close(fd);
}

TEST(PlatformLineOpener, OpenFailuresNameTheLineAndTheReason) {
  struct Case {
    const char* value;
    const char* error;
  } cases[] = {
      {"/nonexistent/ttyUSB0", "/nonexistent/ttyUSB0: No such file or directory"},
      {"fd:999", "fd:999: Bad file descriptor"},
      {"fd:three", "fd:three: not a descriptor number"},
      {"fd:", "fd:: not a descriptor number"},
  };
  for (const Case& c : cases) {
    setenv("TARVEX_COM3", c.value, 1);
    std::string error;
    EXPECT_EQ(RealLineOpener().Open(3, error), nullptr) << c.value;
    EXPECT_EQ(error, c.error);
  }
  unsetenv("TARVEX_COM3");
}

TEST(PlatformLineOpener, LineIsTheDoorsTerminalWhenAnyPortNamesItsOwnDescriptorsOrStdio) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  const std::string otherFd = "fd:" + std::to_string(slave);
  struct Case {
    std::string value;
    bool isTerminal;
  };
  const Case cases[] = {
      {"", false},  // every port on its default serial device
      {"stdio", true},
      {"fd:0", true},
      {"fd:1", true},
      {"/proc/self/fd/1", true},
      {name, false},
      {otherFd, false},
      {"fd:999", false},
      {"/no/such/device", false},
  };
  for (int port = 1; port <= 4; ++port) unsetenv(("TARVEX_COM" + std::to_string(port)).c_str());
  for (const Case& c : cases) {
    if (c.value.empty()) unsetenv("TARVEX_COM4");
    else setenv("TARVEX_COM4", c.value.c_str(), 1);
    EXPECT_EQ(LineIsDoorsTerminal(), c.isTerminal) << c.value;
  }
  unsetenv("TARVEX_COM4");
  close(master);
  close(slave);
}

}  // namespace
}  // namespace tarvex
