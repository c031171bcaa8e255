// The built TARVEX10 as today's BBSes start a native door: DOOR32.SYS names the caller's telnet
// socket (comm type 2), which the door inherits as descriptor 5. The test is the caller: a
// telnet client of its own on a real loopback TCP connection, which takes the door's telnet
// apart, agrees to what the door offers and escapes what it sends, and feeds a real lrzsz
// receiver through a socket pair during each transfer.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "e2e/catalogue_files.h"
#include "e2e/pty_door.h"
#include "e2e/headless_door.h"
#include "e2e/telnet_client.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using e2e::ReadText;
using e2e::WriteText;

constexpr int kDoorSocket = 5;
using e2e::kDo;
using e2e::kDont;
using e2e::kWill;
using e2e::TelnetClient;

// Every byte value, 0xFF (IAC) and CR NUL among them, many times over.
std::string EveryByte(std::size_t repeats) {
  std::string bytes;
  for (std::size_t i = 0; i < repeats; ++i)
    for (int b = 0; b < 256; ++b) bytes += char(b);
  return bytes;
}

using e2e::CatalogueFile;
using e2e::StartReceiver;

class TelnetDoor : public ::testing::Test {
 protected:
  std::string directory;
  std::string receiveDir;
  e2e::ChildProcess door;
  int caller = -1;           // the caller's end of the TCP connection
  TelnetClient client;
  std::string received;      // what the door sent, telnet taken out, outside transfers
  std::size_t readFrom = 0;
  std::string transcript;    // the same during transfers
  std::size_t rawBytes = 0;  // what came over the connection, telnet included
  bool wideBuffers = false;  // the connection's buffers hold megabytes, not the default

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-telnet-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    receiveDir = directory + "/receive";
    fs::create_directories(receiveDir);
    fs::create_directories(directory + "/files");
    WriteText(directory + "/TARVEX.CFG", e2e::Door32Config(directory));
    // Comm type 2 (telnet) on descriptor 5.
    WriteText(directory + "/door32.sys", e2e::Door32Sys("2", std::to_string(kDoorSocket), "38400"));
  }

  void TearDown() override {
    if (caller >= 0) close(caller);
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  void WriteCatalogue(const std::vector<CatalogueFile>& files) {
    e2e::WriteCatalogue(directory, files);
  }

  std::vector<int> Downloads() const { return e2e::DownloadCounts(directory); }

  // A loopback TCP connection; the door inherits the server's end as descriptor 5, headless
  // (its standard input is /dev/null, its output the log), with contrib/ on its PATH.
  void StartDoor() {
    // Buffers this wide hold more of a stream than the door reads in one go.
    int server = -1;
    e2e::ConnectLoopback(caller, server, wideBuffers ? 4 * 1024 * 1024 : 0);
    if (HasFatalFailure()) return;
    door.pid = e2e::StartHeadlessDoor(directory, {}, -1, server, kDoorSocket);
    close(server);
    ASSERT_GE(door.pid, 0);
  }

  // Sends the caller's bytes (escaped) and the client's answers, waiting for room.
  void SendRaw(const std::string& bytes) { e2e::WriteAll(caller, bytes, 10000); }
  void Send(const std::string& keys) { SendRaw(TelnetClient::Escape(keys)); }

  // Takes what arrived apart; the door's bytes go to data. False once the door has closed.
  bool ReadDoor(std::string& data, int waitMs) {
    pollfd input{caller, POLLIN, 0};
    if (poll(&input, 1, waitMs) <= 0) return true;
    char buffer[65536];
    ssize_t got = recv(caller, buffer, sizeof buffer, 0);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    rawBytes += std::size_t(got);
    client.Decode(buffer, std::size_t(got), data);
    if (!client.answers.empty()) {
      SendRaw(client.answers);
      client.answers.clear();
    }
    return true;
  }

  ::testing::AssertionResult Expect(const std::string& text, int milliseconds = 10000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (received.find(text, readFrom) == std::string::npos) {
      if (Clock::now() > deadline || !ReadDoor(received, 50)) {
        return ::testing::AssertionFailure()
               << "the door did not send \"" << text << "\"; log: "
               << ReadText(directory + "/door.log");
      }
    }
    readFrom = received.find(text, readFrom) + text.size();
    return ::testing::AssertionSuccess();
  }

  // The caller's side of the transfers: the receivers, one after the other, get the door's
  // bytes with telnet taken out, and their own go to the door escaped, until doneText.
  ::testing::AssertionResult Receive(const std::vector<std::vector<std::string>>& receivers,
                                     const std::string& doneText) {
    ::testing::AssertionResult result = Receive(
        receivers, [&] { return transcript.find(doneText) != std::string::npos; });
    if (result) received += transcript.substr(transcript.find(doneText));
    return result;
  }

  // The same until done() holds.
  ::testing::AssertionResult Receive(const std::vector<std::vector<std::string>>& receivers,
                                     const std::function<bool()>& done) {
    std::string pending = received.substr(readFrom);
    received.resize(readFrom);
    transcript.clear();
    std::size_t next = 0;
    pid_t receiver = -1;
    int socket = -1;
    auto nextStart = Clock::now();
    auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (Clock::now() > deadline) {
        if (receiver > 0) kill(receiver, SIGKILL);
        return ::testing::AssertionFailure() << "transfers did not end; log: "
                                             << ReadText(directory + "/door.log");
      }
      if (receiver < 0 && next < receivers.size() && Clock::now() >= nextStart) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
          return ::testing::AssertionFailure() << "socketpair";
        receiver = StartReceiver(receivers[next++], receiveDir, pair[1]);
        close(pair[1]);
        socket = pair[0];
        if (!pending.empty()) send(socket, pending.data(), pending.size(), MSG_NOSIGNAL);
        pending.clear();
      }
      pollfd fds[2] = {{caller, POLLIN, 0}, {socket, POLLIN, 0}};
      poll(fds, 2, 20);
      if (fds[0].revents) {
        std::string data;
        if (!ReadDoor(data, 0)) return ::testing::AssertionFailure() << "the door hung up";
        transcript += data;
        if (socket >= 0) send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        else if (Clock::now() >= nextStart) pending += data;
      }
      char buffer[65536];
      if (socket >= 0 && fds[1].revents) {
        ssize_t got = read(socket, buffer, sizeof buffer);
        if (got > 0) Send(std::string(buffer, std::size_t(got)));
      }
      int status = 0;
      if (receiver > 0 && waitpid(receiver, &status, WNOHANG) == receiver) {
        ssize_t got;
        while ((got = read(socket, buffer, sizeof buffer)) > 0)
          Send(std::string(buffer, std::size_t(got)));
        receiver = -1;
        close(socket);
        socket = -1;
        nextStart = Clock::now() + std::chrono::milliseconds(500);
      }
    }
    if (receiver > 0) {
      kill(receiver, SIGKILL);
      waitpid(receiver, nullptr, 0);
    }
    if (socket >= 0) close(socket);
    return ::testing::AssertionSuccess();
  }

  // The title screen, then the menu; the caller's client offers what real ones offer at once
  // (window size, terminal type) and reports its window: none of that may pass the title.
  void ToTheMenu() {
    StartDoor();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Expect("Tarvex v1.0"));
    SendRaw(std::string("\xff\xfb\x1f\xff\xfb\x18\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 15));
    Send("x");
    ASSERT_TRUE(Expect("Quit To BBS"));
    EXPECT_EQ(received.find("Quit To BBS"), received.rfind("Quit To BBS"));
  }

  // Rows 1 and 2 marked, a telnet NOP before each row digit; then the protocol menu.
  void MarkTwoFiles() {
    ToTheMenu();
    if (HasFatalFailure()) return;
    Send("V");
    ASSERT_TRUE(Expect("ontinue "));
    for (char row : {'1', '2'}) {
      Send("M");
      ASSERT_TRUE(Expect("File Number : "));
      SendRaw(std::string("\xff\xf1", 2) + row);
      ASSERT_TRUE(Expect(std::string("Mark file ") + row));
      ASSERT_TRUE(Expect("ontinue "));
    }
    Send("D");
    ASSERT_TRUE(Expect("Select Protocol :"));
  }

  // The caller's client streams IAC NOP as fast as the connection takes them, reading what the
  // door sends meanwhile, until the door has ended (true) or the time is up (false); onPass
  // runs on every pass.
  bool StreamNops(int milliseconds, const std::function<void()>& onPass) {
    std::string nops;
    while (nops.size() < 64 * 1024) nops += "\xff\xf1";
    std::size_t at = 0;  // where in the stream the next send goes on, so no NOP is cut in two
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (door.Running()) {
      if (Clock::now() > deadline) return false;
      if (onPass) onPass();
      const ssize_t sent = send(caller, nops.data() + at, nops.size() - at, MSG_NOSIGNAL);
      if (sent > 0) {
        at = (at + std::size_t(sent)) % nops.size();
      } else if (errno == EAGAIN) {
        pollfd room{caller, POLLOUT | POLLIN, 0};
        poll(&room, 1, 10);
      }
      ReadDoor(received, 0);
    }
    return true;
  }

  // The lines of the door log (TARVEX.LOG) that hold the text, in order.
  std::vector<std::string> LogLinesWith(const std::string& text) const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(directory + "/TARVEX.LOG"));
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
  }

  void QuitFromList() {
    Send("S");
    ASSERT_TRUE(Expect("Quit To BBS"));
    Send("Q");
    EXPECT_EQ(door.ExitCode({}, 10000), 0);
  }
};

TEST_F(TelnetDoor, DoorOffersEchoAndNoGoAheadAndAsksForBinaryBothWays) {
  ToTheMenu();
  if (HasFatalFailure()) return;
  for (auto [verb, option] : {std::pair{kWill, 1}, {kWill, 3}, {kWill, 0}, {kDo, 3}, {kDo, 0}})
    EXPECT_TRUE(client.seen.count({verb, static_cast<unsigned char>(option)}))
        << int(verb) << " " << option;
  // The client's own offers are refused.
  EXPECT_TRUE(client.seen.count({kDont, 0x1f}));
  EXPECT_TRUE(client.seen.count({kDont, 0x18}));
  Send("Q");
  EXPECT_EQ(door.ExitCode({}, 10000), 0);
}

TEST_F(TelnetDoor, CallerHangingUpEndsTheDoor) {
  ToTheMenu();
  if (HasFatalFailure()) return;
  close(caller);
  caller = -1;
  EXPECT_EQ(door.ExitCode({}, 10000), 0);
}

// A client streaming telnet commands never keeps the door from its signals: SIGTERM ends it at
// once, with its end in the log.
TEST_F(TelnetDoor, EndSignalEndsTheDoorWhileTheCallerStreamsNops) {
  wideBuffers = true;
  ToTheMenu();
  if (HasFatalFailure()) return;
  const auto start = Clock::now();
  Clock::time_point signalled{};
  const bool ended = StreamNops(15000, [&] {
    if (signalled == Clock::time_point{} && Clock::now() - start > std::chrono::milliseconds(500)) {
      kill(door.pid, SIGTERM);
      signalled = Clock::now();
    }
  });
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
  ASSERT_TRUE(ended) << "the door still runs 15 s into the stream; log: "
                     << ReadText(directory + "/door.log");
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_LT(took.count(), 2000);
  EXPECT_EQ(LogLinesWith("end reason=end-signal").size(), 1u) << ReadText(directory + "/TARVEX.LOG");
}

// Nor from its time limit: with one minute left the stream is cut off when the minute is up,
// as a session without it would be.
TEST_F(TelnetDoor, TimeLimitEndsTheDoorWhileTheCallerStreamsNops) {
  std::string dropFile = ReadText(directory + "/door32.sys");
  dropFile.replace(dropFile.find("\n45\n"), 4, "\n1\n");
  WriteText(directory + "/door32.sys", dropFile);
  wideBuffers = true;
  ToTheMenu();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StreamNops(90000, nullptr)) << "the door still runs 90 s into the stream; log: "
                                          << ReadText(directory + "/door.log");
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_NE(received.find("Sorry, your time has expired!", readFrom), std::string::npos);
  EXPECT_EQ(LogLinesWith("end reason=time-used").size(), 1u) << ReadText(directory + "/TARVEX.LOG");
}

// A hang-up during the second file of a Zmodem batch: the first keeps its line and its count,
// the second gets its line as cut off, before the end line.
TEST_F(TelnetDoor, HangUpDuringATransferLeavesItsLineBeforeTheEnd) {
  WriteCatalogue({{"EVERY.BIN", EveryByte(4)}, {"NOISE.BIN", e2e::RandomBytes(256 * 1024, 7)}});
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  // sz announces itself to the receiver once per file.
  const std::string starts = "rz\r**\x18" "B00";
  ASSERT_TRUE(Receive({{"rz", "-y"}}, [&] {
    const std::size_t first = transcript.find(starts);
    return first != std::string::npos && transcript.find(starts, first + 1) != std::string::npos;
  }));
  close(caller);
  caller = -1;
  EXPECT_EQ(door.ExitCode({}, 10000), 0);
  const std::vector<std::string> lines = LogLinesWith(" download ");
  ASSERT_EQ(lines.size(), 2u) << ReadText(directory + "/TARVEX.LOG");
  EXPECT_NE(lines[0].find("file=\"files/EVERY.BIN\" protocol=Zmodem bytes=1024 result=ok "),
            std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("file=\"files/NOISE.BIN\" protocol=Zmodem bytes=262144 "
                          "result=lost-carrier "),
            std::string::npos) << lines[1];
  const std::string log = ReadText(directory + "/TARVEX.LOG");
  EXPECT_LT(log.find(lines[1]), log.find(" end reason=lost-carrier ")) << log;
  EXPECT_EQ(Downloads(), (std::vector<int>{1, 0}));
}

struct ProtocolCase {
  char key;
  const char* announcement;
  std::vector<std::vector<std::string>> receivers;
};

void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.announcement; }

class TelnetDownload : public TelnetDoor, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(TelnetDownload, EveryByteValueAndAMegabyteOfNoiseArriveIntactAndAreCounted) {
  const ProtocolCase& c = GetParam();
  // Xmodem pads the last block: its files fill whole 128-byte blocks.
  const std::vector<CatalogueFile> files = {
      {"EVERY.BIN", EveryByte(64)},
      {"NOISE.BIN", e2e::RandomBytes(1024 * 1024, 15)},
  };
  WriteCatalogue(files);
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send(std::string(1, c.key));
  ASSERT_TRUE(Expect(c.announcement));
  ASSERT_TRUE(Receive(c.receivers, "ontinue "));
  EXPECT_EQ(transcript.find("Download Failure"), std::string::npos)
      << ReadText(directory + "/door.log");
  for (const CatalogueFile& file : files)
    EXPECT_TRUE(ReadText(receiveDir + "/" + file.name) == file.content)
        << file.name << " did not arrive intact";
  EXPECT_EQ(Downloads(), (std::vector<int>{1, 1}));
  QuitFromList();
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, TelnetDownload,
    ::testing::Values(ProtocolCase{'Z', "Zmodem", {{"rz", "-y"}, {"rz", "-y"}}},
                      ProtocolCase{'X', "Xmodem", {{"rx", "EVERY.BIN"}, {"rx", "NOISE.BIN"}}},
                      ProtocolCase{'Y', "Ymodem", {{"rb", "-y"}, {"rb", "-y"}}}),
    [](const ::testing::TestParamInfo<ProtocolCase>& info) {
      return std::string(info.param.announcement);
    });

}  // namespace
}  // namespace tarvex
