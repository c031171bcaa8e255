// The built TARVEX10 under DOOR32.SYS as today's BBSes write it for the ways they hand the
// caller over: a relay socket that carries no telnet (comm type 2 with TARVEX_TELNET=0), comm
// type 0 or a handle of -1 for a caller on a line the sysop names as TARVEX_COM1 (a pty by its
// path, the door's standard I/O on a pty, a socket on a descriptor), comm type 0 without one (a
// local session), and a handle that is no descriptor. The caller is the test on a real pty or a
// real loopback TCP connection; downloads go through contrib/GSZ.EXE to a real lrzsz receiver.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/catalogue_files.h"
#include "e2e/pty_door.h"
#include "e2e/headless_door.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using e2e::Door32Sys;
using e2e::ReadText;
using e2e::WriteText;

constexpr int kLineFd = 5;
constexpr int kWaitMs = 10000;

// How the caller's line reaches the door.
enum class LineKind {
  SocketOnFd,  // a loopback TCP connection, the door's end inherited as descriptor 5
  PtyOnStdio,  // a pty as the door's standard input and output
  PtyByPath,   // a pty the door opens by its /dev/pts path
};

class Door32Modes : public ::testing::Test {
 protected:
  std::string directory;
  e2e::ChildProcess door;
  int caller = -1;       // the caller's end: the TCP client or the pty master
  int doorsEnd = -1;     // the door's end, until the door has it
  std::string ptyName;   // PtyByPath: the slave's path
  std::string received;  // everything the door sent, as it came
  std::size_t readFrom = 0;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-door32-modes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    fs::create_directories(directory + "/files");
    fs::create_directories(directory + "/receive");
    WriteText(directory + "/TARVEX.CFG", e2e::Door32Config(directory));
  }

  void TearDown() override {
    if (caller >= 0) close(caller);
    if (doorsEnd >= 0) close(doorsEnd);
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  void OpenLine(LineKind kind) {
    if (kind == LineKind::SocketOnFd) {
      e2e::ConnectLoopback(caller, doorsEnd);
    } else {
      char name[256];
      ASSERT_EQ(openpty(&caller, &doorsEnd, name, nullptr, nullptr), 0);
      fcntl(caller, F_SETFD, FD_CLOEXEC);
      fcntl(doorsEnd, F_SETFD, FD_CLOEXEC);
      fcntl(caller, F_SETFL, fcntl(caller, F_GETFL) | O_NONBLOCK);
      ptyName = name;
    }
  }

  // The door, headless as a BBS starts it (standard input /dev/null, output and errors to
  // door.log) unless its standard I/O is the line, with contrib/ on its PATH.
  void StartDoor(LineKind kind, const std::vector<std::string>& added) {
    door.pid = e2e::StartHeadlessDoor(directory, added,
                                      kind == LineKind::PtyOnStdio ? doorsEnd : -1,
                                      kind == LineKind::SocketOnFd ? doorsEnd : -1, kLineFd);
    ASSERT_GE(door.pid, 0);
    // A pty the door opens by path must stay open here, or its first open would find it hung up.
    if (kind != LineKind::PtyByPath) {
      close(doorsEnd);
      doorsEnd = -1;
    }
  }

  // The TARVEX_COM1 that names the line of the kind.
  std::string LineName(LineKind kind) const {
    if (kind == LineKind::SocketOnFd) return "fd:" + std::to_string(kLineFd);
    return kind == LineKind::PtyOnStdio ? "stdio" : ptyName;
  }

  // Takes in what the door sent; false once its end is closed.
  bool ReadDoor(int waitMs) {
    pollfd input{caller, POLLIN, 0};
    if (poll(&input, 1, waitMs) <= 0) return true;
    char buffer[65536];
    const ssize_t got = read(caller, buffer, sizeof buffer);
    if (got > 0) received.append(buffer, std::size_t(got));
    if (got == 0 || (got < 0 && errno == EIO)) return false;
    return true;
  }

  ::testing::AssertionResult Expect(const std::string& text, int milliseconds = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (received.find(text, readFrom) == std::string::npos) {
      if (Clock::now() > deadline || !ReadDoor(50)) {
        return ::testing::AssertionFailure() << "the door did not send \"" << text
                                             << "\"; log: " << ReadText(directory + "/door.log");
      }
    }
    readFrom = received.find(text, readFrom) + text.size();
    return ::testing::AssertionSuccess();
  }

  void Send(const std::string& bytes) { e2e::WriteAll(caller, bytes, kWaitMs); }

  // The door's exit code, reading the line meanwhile; -1 when it did not end in time.
  int ExitCode(int milliseconds = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (door.Running()) {
      if (Clock::now() > deadline) return -1;
      if (!ReadDoor(20)) usleep(20 * 1000);
    }
    return door.exitCode;
  }

  // The door log's start line, once the door has written it.
  std::string StartLine() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < deadline) {
      const std::string log = ReadText(directory + "/TARVEX.LOG");
      const std::size_t start = log.find(" start ");
      if (start != std::string::npos && log.find('\n', start) != std::string::npos)
        return log.substr(start, log.find('\n', start) - start);
      usleep(20 * 1000);
    }
    return "";
  }

  // An lrzsz receiver on a socket pair gets what the door sends from here on, and its answers
  // go to the door as they are, until it ends; then the door's next text is awaited.
  ::testing::AssertionResult ReceiveOneFile(const std::vector<std::string>& receiverArgv) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
      return ::testing::AssertionFailure() << "socketpair";
    const pid_t receiver = e2e::StartReceiver(receiverArgv, directory + "/receive", pair[1]);
    close(pair[1]);
    const int socket = pair[0];
    const std::string pending = received.substr(readFrom);
    send(socket, pending.data(), pending.size(), MSG_NOSIGNAL);
    readFrom = received.size();
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    int status = 0;
    char buffer[65536];
    while (waitpid(receiver, &status, WNOHANG) != receiver) {
      if (Clock::now() > deadline) {
        kill(receiver, SIGKILL);
        waitpid(receiver, nullptr, 0);
        close(socket);
        return ::testing::AssertionFailure() << "the transfer did not end; log: "
                                             << ReadText(directory + "/door.log");
      }
      pollfd fds[2] = {{caller, POLLIN, 0}, {socket, POLLIN, 0}};
      poll(fds, 2, 20);
      if (fds[0].revents) {
        const std::size_t before = received.size();
        if (!ReadDoor(0)) break;
        send(socket, received.data() + before, received.size() - before, MSG_NOSIGNAL);
        readFrom = received.size();
      }
      if (fds[1].revents) {
        const ssize_t got = read(socket, buffer, sizeof buffer);
        if (got > 0) Send(std::string(buffer, std::size_t(got)));
      }
    }
    ssize_t got;
    while ((got = read(socket, buffer, sizeof buffer)) > 0)
      Send(std::string(buffer, std::size_t(got)));
    close(socket);
    return ::testing::AssertionSuccess();
  }

  // The title, then the menu.
  void ToTheMenu() {
    ASSERT_TRUE(Expect("Tarvex v1.0"));
    ASSERT_TRUE(Expect("Press Any Key"));
    Send("x");
    ASSERT_TRUE(Expect("Quit To BBS"));
  }
};

// Every byte value, 0xFF (telnet's IAC) among them, and a run of 0xFF.
std::string EveryByteAndFfs() {
  std::string bytes;
  for (int round = 0; round < 64; ++round)
    for (int b = 0; b < 256; ++b) bytes += char(b);
  return bytes + std::string(300, '\xff');
}

// Synchronet's native socket door: a relay socket on which the BBS has taken telnet out and
// doubles 0xFF itself, so the sysop turns the door's telnet off.
TEST_F(Door32Modes, TelnetOffOnCommTypeTwoSendsNoNegotiationAndZmodemBytesArriveOnce) {
  const e2e::CatalogueFile file{"EVERY.BIN", EveryByteAndFfs()};
  e2e::WriteCatalogue(directory, {file});
  WriteText(directory + "/door32.sys", Door32Sys("2", std::to_string(kLineFd), "38400"));
  OpenLine(LineKind::SocketOnFd);
  if (HasFatalFailure()) return;
  StartDoor(LineKind::SocketOnFd, {"TARVEX_TELNET=0"});
  if (HasFatalFailure()) return;
  ToTheMenu();
  if (HasFatalFailure()) return;
  EXPECT_EQ(received.find('\xff'), std::string::npos) << "telnet was spoken on the line";
  Send("V");
  ASSERT_TRUE(Expect("ontinue "));
  Send("M");
  ASSERT_TRUE(Expect("File Number : "));
  Send("1");
  ASSERT_TRUE(Expect("Mark file 1"));
  ASSERT_TRUE(Expect("ontinue "));
  Send("D");
  ASSERT_TRUE(Expect("Select Protocol :"));
  const std::size_t beforeTransfer = received.size();
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(ReceiveOneFile({"rz", "-y"}));
  ASSERT_TRUE(Expect("ontinue "));
  EXPECT_EQ(received.find("Download Failure", beforeTransfer), std::string::npos);
  EXPECT_TRUE(ReadText(directory + "/receive/EVERY.BIN") == file.content)
      << "EVERY.BIN did not arrive intact";
  EXPECT_EQ(e2e::DownloadCounts(directory), (std::vector<int>{1}));
  Send("S");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("Q");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(received.find('\xff', readFrom), std::string::npos);
}

// A caller who is there although DOOR32.SYS gives no handle of its own: comm type 0
// (Synchronet's standard-I/O door, WWIV's socket doors) or a handle of -1 (ENiGMA), on the
// line the sysop names for COM1.
struct NamedLineCase {
  const char* name;
  const char* commType;
  const char* handle;
  const char* speed;  // line 3
  LineKind kind;
  const char* wantedSpeed;
};
void PrintTo(const NamedLineCase& c, std::ostream* out) { *out << c.name; }

class Door32NamedLine : public Door32Modes,
                        public ::testing::WithParamInterface<NamedLineCase> {};

TEST_P(Door32NamedLine, CallerGetsTheDoorAtLineThreesSpeed) {
  const NamedLineCase& c = GetParam();
  WriteText(directory + "/door32.sys", Door32Sys(c.commType, c.handle, c.speed));
  OpenLine(c.kind);
  if (HasFatalFailure()) return;
  StartDoor(c.kind, {"TARVEX_COM1=" + LineName(c.kind)});
  if (HasFatalFailure()) return;
  ToTheMenu();
  if (HasFatalFailure()) return;
  EXPECT_NE(StartLine().find(std::string(" speed=") + c.wantedSpeed + " line=COM1 "),
            std::string::npos)
      << StartLine();
  EXPECT_EQ(received.find('\xff'), std::string::npos) << "telnet was spoken on the line";
  Send("Q");
  EXPECT_EQ(ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Door32NamedLine,
    ::testing::Values(
        NamedLineCase{"CommTypeZeroOnStdioPty", "0", "-1", "57600", LineKind::PtyOnStdio, "57600"},
        NamedLineCase{"CommTypeZeroOnSocket", "0", "0", "0", LineKind::SocketOnFd, "38400"},
        NamedLineCase{"CommTypeZeroOnPtyByPath", "0", "-1", "19200", LineKind::PtyByPath,
                      "19200"},
        NamedLineCase{"HandleMinusOneOnSocket", "2", "-1", "57600", LineKind::SocketOnFd,
                      "57600"},
        NamedLineCase{"HandleMinusOneOnStdioPty", "2", "-1", "0", LineKind::PtyOnStdio,
                      "38400"}),
    [](const ::testing::TestParamInfo<NamedLineCase>& info) {
      return std::string(info.param.name);
    });

// Without TARVEX_COM1, comm type 0 is a local session: the socket the BBS has open gets not a
// byte, and the session runs until the BBS ends it.
TEST_F(Door32Modes, CommTypeZeroWithoutANamedLineIsALocalSession) {
  WriteText(directory + "/door32.sys", Door32Sys("0", std::to_string(kLineFd), "38400"));
  OpenLine(LineKind::SocketOnFd);
  if (HasFatalFailure()) return;
  StartDoor(LineKind::SocketOnFd, {});
  if (HasFatalFailure()) return;
  const std::string start = StartLine();
  EXPECT_NE(start.find(" speed=0 line=local "), std::string::npos) << start;
  ASSERT_EQ(kill(door.pid, SIGTERM), 0);
  EXPECT_EQ(ExitCode(), 0);
  while (ReadDoor(100)) {
  }
  EXPECT_EQ(received, "");
}

// A handle that is no open descriptor, and no line named: the line's error with its reason and
// the drop file as it lies on disk (its path in lower case here), before anything is sent.
TEST_F(Door32Modes, HandleThatIsNoDescriptorStopsWithTheLineError) {
  for (const char* handle : {"-1", "9"}) {
    WriteText(directory + "/door32.sys", Door32Sys("2", handle, "38400"));
    StartDoor(LineKind::SocketOnFd, {});
    if (HasFatalFailure()) return;
    EXPECT_EQ(ExitCode(), 0) << handle;
    const std::string log = ReadText(directory + "/door.log");
    EXPECT_NE(log.find("Unable to use the caller's line, DOOR32.SYS handle " +
                       std::string(handle) + " (" + directory +
                       "/door32.sys): Bad file descriptor!"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("reading from file"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace tarvex
