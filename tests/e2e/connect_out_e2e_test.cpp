// The built TARVEX10 as BBSes start a door that is to connect to them: the BBS listens on a TCP
// port on 127.0.0.1 or on a Unix socket, starts the door with TARVEX_COM1=tcp:HOST:PORT or
// unix:PATH and relays what comes over that connection to its caller. The test is that BBS and
// its caller: it listens, accepts the door, reads the screens, types, hangs up, and feeds a
// real lrzsz receiver during a download through contrib/GSZ.EXE.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e/catalogue_files.h"
#include "e2e/pty_door.h"
#include "e2e/headless_door.h"
#include "e2e/telnet_client.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using e2e::CatalogueFile;
using e2e::Clock;
using e2e::ReadText;
using e2e::TelnetClient;
using e2e::WriteText;

constexpr int kWaitMs = 10000;
// The door gives up on a connection after 5 s; a refusal must come well within this.
constexpr int kRefusedWithinMs = 15000;
constexpr const char* kError = "\u25a0 ERROR: ";

// Every byte value, IAC (0xFF), CR NUL and the Zmodem escapes among them, then noise.
std::string Payload() {
  std::string bytes;
  for (int repeat = 0; repeat < 32; ++repeat)
    for (int b = 0; b < 256; ++b) bytes += char(b);
  std::mt19937 random(23);
  for (int i = 0; i < 256 * 1024; ++i) bytes += char(random() & 0xFF);
  return bytes;
}

enum class Kind { Tcp, Unix };

class ConnectOutDoor : public ::testing::Test {
 protected:
  std::string directory;
  std::string receiveDir;
  e2e::ChildProcess door;
  int listener = -1;
  int caller = -1;  // the BBS's end of the door's connection, which it relays to the caller
  std::string lineValue;
  bool telnet = false;  // the line speaks telnet, as a relay of the caller's telnet would need
  TelnetClient client;
  std::string received;  // what the door sent, telnet taken out
  std::size_t readFrom = 0;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-connect-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    receiveDir = directory + "/receive";
    fs::create_directories(receiveDir);
    fs::create_directories(directory + "/files");
    WriteText(directory + "/TARVEX.CFG", e2e::GapConfig(directory));
    WriteText(directory + "/DOOR.SYS", e2e::DoorSys("COM1:", 38400, true));
  }

  void TearDown() override {
    if (caller >= 0) close(caller);
    if (listener >= 0) close(listener);
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  // The BBS's listening end: an ephemeral port on 127.0.0.1, or a socket in the directory.
  void Listen(Kind kind) {
    if (kind == Kind::Unix) {
      const std::string path = directory + "/node1.sock";
      e2e::ListenUnix(listener, path);
      lineValue = "unix:" + path;
    } else {
      int port = 0;
      e2e::ListenLoopback(listener, port);
      lineValue = "tcp:127.0.0.1:" + std::to_string(port);
    }
  }

  // The door headless, as a BBS starts it: standard input /dev/null, output and errors to a
  // file, contrib/ on its PATH, the line named in TARVEX_COM1.
  void StartDoor(const std::vector<std::string>& added = {}) {
    std::vector<std::string> environment = added;
    environment.push_back("TARVEX_COM1=" + lineValue);
    if (telnet) environment.push_back("TARVEX_TELNET=1");
    door.pid = e2e::StartHeadlessDoor(directory, environment);
    ASSERT_GE(door.pid, 0);
  }

  // The door's connection, as the BBS accepts it.
  void AcceptDoor() {
    caller = e2e::AcceptWithin(listener, kWaitMs);
    ASSERT_GE(caller, 0) << "the door did not connect; log: " << DoorLog();
  }

  std::string DoorLog() const { return ReadText(directory + "/door.log"); }

  void SendRaw(const std::string& bytes) { e2e::WriteAll(caller, bytes, kWaitMs); }
  void Send(const std::string& keys) { SendRaw(telnet ? TelnetClient::Escape(keys) : keys); }

  // What arrived, telnet taken apart on a telnet line, into data. False once the door closed.
  bool ReadDoor(std::string& data, int waitMs) {
    pollfd input{caller, POLLIN, 0};
    if (poll(&input, 1, waitMs) <= 0) return true;
    char buffer[65536];
    const ssize_t got = recv(caller, buffer, sizeof buffer, 0);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    if (!telnet) {
      data.append(buffer, std::size_t(got));
      return true;
    }
    client.Decode(buffer, std::size_t(got), data);
    if (!client.answers.empty()) {
      SendRaw(client.answers);
      client.answers.clear();
    }
    return true;
  }

  ::testing::AssertionResult Expect(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (received.find(text, readFrom) == std::string::npos) {
      if (Clock::now() > deadline || !ReadDoor(received, 50))
        return ::testing::AssertionFailure()
               << "the door did not send \"" << text << "\"; log: " << DoorLog();
    }
    readFrom = received.find(text, readFrom) + text.size();
    return ::testing::AssertionSuccess();
  }

  void ToTheMenu() {
    AcceptDoor();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Expect("Tarvex v1.0"));
    Send("x");
    ASSERT_TRUE(Expect("Quit To BBS"));
  }

  // The caller's rz on a socket pair: the door's bytes (telnet taken out) go to it, its answers
  // to the door (escaped), until it ends. True when it ended with 0.
  ::testing::AssertionResult ReceiveWithRz() {
    std::string pending = received.substr(readFrom);
    received.resize(readFrom);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return ::testing::AssertionFailure() << "socketpair";
    const pid_t receiver = e2e::StartReceiver({"rz", "-y"}, receiveDir, pair[1]);
    close(pair[1]);
    const int socket = pair[0];
    send(socket, pending.data(), pending.size(), MSG_NOSIGNAL);
    int status = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    char buffer[65536];
    while (Clock::now() < deadline) {
      pollfd fds[2] = {{caller, POLLIN, 0}, {socket, POLLIN, 0}};
      poll(fds, 2, 20);
      if (fds[0].revents) {
        std::string data;
        if (!ReadDoor(data, 0)) break;
        received += data;
        send(socket, data.data(), data.size(), MSG_NOSIGNAL);
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) Send(std::string(buffer, std::size_t(got)));
      }
      if (waitpid(receiver, &status, WNOHANG) == receiver) {
        ssize_t got;
        while ((got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
          Send(std::string(buffer, std::size_t(got)));
        break;
      }
      status = -1;
    }
    close(socket);
    if (status == -1) {
      kill(receiver, SIGKILL);
      waitpid(receiver, nullptr, 0);
      return ::testing::AssertionFailure() << "rz did not end; log: " << DoorLog();
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return ::testing::AssertionFailure() << "rz failed (" << status << "); log: " << DoorLog();
    return ::testing::AssertionSuccess();
  }
};

struct LineCase {
  const char* name;
  Kind kind;
  bool telnet;
};
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
std::string CaseName(const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; }

class ConnectOutLine : public ConnectOutDoor, public ::testing::WithParamInterface<LineCase> {
 protected:
  void SetUp() override {
    ConnectOutDoor::SetUp();
    telnet = GetParam().telnet;
    Listen(GetParam().kind);
  }
};

TEST_P(ConnectOutLine, CallerSeesTheTitleBrowsesAndHangingUpEndsTheDoor) {
  e2e::WriteCatalogue(directory, {{"HELLO.TXT", "hello\n"}});
  StartDoor();
  ToTheMenu();
  if (HasFatalFailure()) return;
  // TARVEX_TELNET decides, as on any line: the negotiation comes with it and only with it.
  if (telnet) EXPECT_TRUE(client.seen.count({e2e::kWill, 1}));
  else EXPECT_EQ(received.find('\xff'), std::string::npos);
  Send("V");
  ASSERT_TRUE(Expect("HELLO.TXT"));
  ASSERT_TRUE(Expect("ontinue "));
  close(caller);
  caller = -1;
  EXPECT_EQ(door.ExitCode({}, kWaitMs), 0) << DoorLog();
  const std::string log = ReadText(directory + "/TARVEX.LOG");
  EXPECT_NE(log.find(" start caller=\"JOHN CALLER\""), std::string::npos) << log;
  EXPECT_NE(log.find("end reason=lost-carrier"), std::string::npos) << log;
}

TEST_P(ConnectOutLine, ZmodemDownloadArrivesIntactAndIsCounted) {
  const CatalogueFile file{"EVERY.BIN", Payload()};
  e2e::WriteCatalogue(directory, {file});
  StartDoor();
  ToTheMenu();
  if (HasFatalFailure()) return;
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
  ASSERT_TRUE(ReceiveWithRz());
  ASSERT_TRUE(Expect("ontinue "));
  EXPECT_EQ(received.find("Download Failure", readFrom), std::string::npos);
  EXPECT_TRUE(ReadText(receiveDir + "/" + file.name) == file.content)
      << file.name << " did not arrive intact";
  EXPECT_EQ(e2e::DownloadCounts(directory), (std::vector<int>{1}));
  Send("S");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("Q");
  EXPECT_EQ(door.ExitCode({}, kWaitMs), 0) << DoorLog();
}

INSTANTIATE_TEST_SUITE_P(Lines, ConnectOutLine,
                         ::testing::Values(LineCase{"Tcp", Kind::Tcp, false},
                                           LineCase{"TcpTelnet", Kind::Tcp, true},
                                           LineCase{"Unix", Kind::Unix, false}),
                         CaseName);

// Nothing listens where the line points: the start stops with the line's error and the reason,
// the code of every start-up error, and no session.
TEST_F(ConnectOutDoor, AConnectionThatCannotBeMadeStopsTheStartWithTheReason) {
  Listen(Kind::Tcp);
  const std::string closedPort = lineValue;
  close(listener);  // the port is free again
  listener = -1;
  struct Case {
    std::string value;
    std::string reason;
  };
  const Case cases[] = {
      {closedPort, "Connection refused"},
      {"unix:" + directory + "/none.sock", "No such file or directory"},
      {"tcp:127.0.0.1", "no port after the host (tcp:HOST:PORT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    lineValue = c.value;
    StartDoor();
    EXPECT_EQ(door.ExitCode({}, kRefusedWithinMs), 0) << DoorLog();
    const std::string message =
        std::string(kError) + "Unable to open serial port COM1: " + c.value + ": " + c.reason + "!";
    EXPECT_NE(DoorLog().find(message), std::string::npos) << DoorLog();
    const std::string log = ReadText(directory + "/TARVEX.LOG");
    EXPECT_EQ(log.find(" start "), std::string::npos) << log;
    EXPECT_NE(log.find("end reason=start-up-error"), std::string::npos) << log;
    fs::remove(directory + "/TARVEX.LOG");
  }
}

}  // namespace
}  // namespace tarvex
