// The telnet line on a real socket pair (the caller's client at the other end), and the relay
// that gives a child program the caller's bytes without telnet and sends its own escaped.
#include "line/telnet_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "harness/fakes.h"
#include "line/telnet.h"
#include "platform/platform.h"

namespace tarvex {
namespace {

const std::string kNegotiation(
    "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00", 15);

// What the caller's side has been sent, waiting up to 10 s for want bytes.
std::string ReadFromDoor(int fd, std::size_t want) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < want && std::chrono::steady_clock::now() < until) {
    pollfd input{fd, POLLIN, 0};
    if (poll(&input, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, std::size_t(n));
  }
  return got;
}

std::string ReceiveFromCaller(Line& line, std::size_t want) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < want && std::chrono::steady_clock::now() < until) {
    std::uint8_t buffer[64];
    std::size_t n = line.Receive(buffer, sizeof buffer);
    got.append(reinterpret_cast<char*>(buffer), n);
    if (n == 0) poll(nullptr, 0, 5);
  }
  return got;
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

class PlatformTelnetLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fakes.terminal.display = false;
    InstallPlatform(Platform{});
    InstallScreen(Screen{&fakes.terminal});
  }
  void TearDown() override {
    InstallPlatform(Platform{});
    InstallScreen(Screen{});
    close(pair[0]);
    close(pair[1]);
  }

  std::unique_ptr<Line> OpenTelnet() {
    std::string error;
    std::unique_ptr<Line> line = RealLineOpener().OpenHandle(pair[0], true, error);
    EXPECT_NE(line, nullptr) << error;
    return line;
  }

  FakePlatform fakes;
  int pair[2] = {-1, -1};
};

TEST_F(PlatformTelnetLine, NegotiatesFirstEscapesOutputAndFiltersInput) {
  std::unique_ptr<Line> line = OpenTelnet();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(ReadFromDoor(pair[1], kNegotiation.size()), kNegotiation);

  const std::uint8_t screen[] = {'a', 0xFF, 'b', 0xFF};
  EXPECT_EQ(line->Send(screen, sizeof screen, 1000), sizeof screen);
  EXPECT_EQ(ReadFromDoor(pair[1], 6), "a\xff\xff" "b\xff\xff");

  // The client's agreement, an offer the door refuses, a window size and a doubled IAC
  // around the caller's keys; Enter as CR LF.
  WriteAll(pair[1], std::string("\xff\xfd\x01\xff\xfb\x1fM\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
                                "1\r\n\xff\xff",
                                21));
  EXPECT_EQ(ReceiveFromCaller(*line, 4), "M1\r\xff");
  EXPECT_EQ(ReadFromDoor(pair[1], 3), "\xff\xfe\x1f");  // DONT NAWS
  EXPECT_TRUE(line->Carrier());
  line->Close();
  EXPECT_GE(fcntl(pair[0], F_GETFD), 0) << "the BBS's descriptor stays open";
}

TEST_F(PlatformTelnetLine, ReadThatHeldOnlyTelnetIsNothing) {
  std::unique_ptr<Line> line = OpenTelnet();
  WriteAll(pair[1], "\xff\xf1\xff\xfd\x03");  // NOP, DO SGA
  poll(nullptr, 0, 50);
  std::uint8_t buffer[16];
  EXPECT_EQ(line->Receive(buffer, sizeof buffer), 0u);
  line->Close();
}

// One read per call, so a client streaming commands never holds the door inside the filter: a
// read of only commands gives nothing but says it took bytes, and the key behind 1000 NOPs
// comes with the read that reaches it.
TEST_F(PlatformTelnetLine, EachReceiveReadsOnceAndSaysWhenItTookOnlyCommands) {
  std::unique_ptr<Line> line = OpenTelnet();
  std::string stream;
  for (int i = 0; i < 1000; ++i) stream += "\xff\xf1";
  WriteAll(pair[1], stream + "k");
  std::uint8_t buffer[256];
  int calls = 0;
  std::size_t got = 0;
  while (got == 0 && calls < 20) {
    got = line->Receive(buffer, sizeof buffer);
    ++calls;
    if (got == 0) EXPECT_TRUE(line->ReceiveTookBytes()) << calls;
  }
  EXPECT_EQ(calls, 8);  // 2001 bytes in reads of 256
  ASSERT_EQ(got, 1u);
  EXPECT_EQ(buffer[0], 'k');
  EXPECT_EQ(line->Receive(buffer, sizeof buffer), 0u);
  EXPECT_FALSE(line->ReceiveTookBytes()) << "nothing was waiting";
  EXPECT_TRUE(line->Carrier());
  line->Close();
}

TEST_F(PlatformTelnetLine, TelnetSettingBesideAPortMakesItATelnetLine) {
  setenv("TARVEX_COM4", ("fd:" + std::to_string(pair[0])).c_str(), 1);
  for (const char* setting : {"1", "0"}) {
    setenv("TARVEX_TELNET", setting, 1);
    std::string error;
    std::unique_ptr<Line> line = RealLineOpener().Open(4, error);
    ASSERT_NE(line, nullptr) << error;
    const std::uint8_t ff = 0xFF;
    line->Send(&ff, 1, 1000);
    const std::string telnet = kNegotiation + "\xff\xff";
    if (setting[0] == '1') EXPECT_EQ(ReadFromDoor(pair[1], telnet.size()), telnet);
    else EXPECT_EQ(ReadFromDoor(pair[1], 1), "\xff");
    line->Close();
  }
  unsetenv("TARVEX_TELNET");
  unsetenv("TARVEX_COM4");
}

TEST_F(PlatformTelnetLine, HandleThatIsNoOpenDescriptorOrTheDoorsScreenIsRefused) {
  std::string error;
  EXPECT_EQ(RealLineOpener().OpenHandle(999, true, error), nullptr);
  EXPECT_EQ(error, "Bad file descriptor");
  // Descriptors 0 and 1 are the terminal the door draws on when it has a display.
  fakes.terminal.display = true;
  for (int fd : {0, 1}) {
    if (fcntl(fd, F_GETFD) < 0) continue;
    error.clear();
    EXPECT_EQ(RealLineOpener().OpenHandle(fd, false, error), nullptr) << fd;
    EXPECT_EQ(error, "it is the terminal the door draws its screen on") << fd;
  }
  // A socket is a socket wherever it sits.
  std::unique_ptr<Line> line = RealLineOpener().OpenHandle(pair[0], false, error);
  EXPECT_NE(line, nullptr) << error;
}

// The child reads what the caller sent, as it was meant (IAC IAC one 0xFF, CR as it came,
// negotiations out), and every byte value it writes reaches the caller escaped; a caller on
// UTF-8 gets the door's screens translated, never the child's bytes.
class PlatformTelnetRelay : public PlatformTelnetLine,
                            public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Charsets, PlatformTelnetRelay, ::testing::Values("cp437", "utf8"));

TEST_P(PlatformTelnetRelay, ChildProgramGetsARelayThatIsBinaryClean) {
  setenv("TARVEX_CHARSET", GetParam(), 1);
  char pattern[] = "/tmp/tarvex_relay_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::string every;
  for (int b = 0; b < 256; ++b) every += char(b);
  std::ofstream(dir + "/every", std::ios::binary) << every;
  const std::string program = dir + "/child";
  std::ofstream(program) << "#!/bin/sh\n"
                            "head -c 260 <&3 > \"$(dirname \"$0\")/got\"\n"
                            "cat \"$(dirname \"$0\")/every\" >&3\n";
  chmod(program.c_str(), 0755);

  std::unique_ptr<Line> line = OpenTelnet();
  unsetenv("TARVEX_CHARSET");
  ReadFromDoor(pair[1], kNegotiation.size());
  const std::string meant = every + std::string("\r\0\r\n", 4);
  std::string escaped;
  TelnetEscapeOutput(reinterpret_cast<const std::uint8_t*>(meant.data()), meant.size(), escaped);
  escaped.insert(100, "\xff\xfb\x18");  // WILL TTYPE in the middle: refused, never the child's
  WriteAll(pair[1], escaped);

  ProgramResult result = RealProcessRunner().Run(program, {}, line.get());
  EXPECT_EQ(result.startError, 0);
  EXPECT_EQ(result.exitCode, 0);
  std::ifstream in(dir + "/got", std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == meant);

  std::string fromDoor = ReadFromDoor(pair[1], 3 + 256 + 1);
  TelnetState caller;
  std::string data, replies;
  TelnetFilterInput(caller, reinterpret_cast<const std::uint8_t*>(fromDoor.data()),
                    fromDoor.size(), false, data, replies);
  EXPECT_TRUE(data == every) << data.size() << " bytes";
  EXPECT_EQ(fromDoor.substr(0, 3), "\xff\xfe\x18");  // DONT TTYPE, before the child's bytes
  line->Close();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvex
