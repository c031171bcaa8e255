// The built TARVEX10 started as Synchronet, WWIV, ENiGMA½ and Mystic start a door, one case per
// set-up the README gives for each: the drop file as that BBS writes it (the fixtures of
// tests/fixtures/dropfiles) in the folder it writes it to, TARVEX.CFG and the door's environment
// as the README's section has them, and the line as the BBS hands it over: the door's standard
// I/O on a pty, a socket on a descriptor, or a TCP port or Unix socket the BBS listens on.
// Between that line and the caller the test is the BBS's relay, with the translations that
// relay makes, and the caller is a telnet client whose Zmodem receiver is real lrzsz rz; the
// door sends through contrib/GSZ.EXE.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e/catalogue_files.h"
#include "e2e/pty_door.h"
#include "e2e/headless_door.h"
#include "e2e/telnet_client.h"
#include "platform/cp437.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using e2e::ReadText;
using e2e::TelnetClient;
using e2e::WriteText;

// The descriptor the BBS passes the socket on: what its `%H` stands for, and the handle its
// DOOR32.SYS fixtures give.
constexpr int kHandle = 7;
constexpr int kWaitMs = 10000;

// What the BBS does to the bytes between the door's line and the caller's telnet connection.
struct Relay {
  bool relays = false;     // false: the door's line is the caller's own telnet connection
  bool lfToCrLf = false;   // every LF the door sends arrives as CR LF
  bool doublesFf = false;  // the BBS escapes 0xFF for the caller's telnet
  bool toUtf8 = false;     // the BBS takes the door's bytes as code page 437 and sends UTF-8
  // A relay always takes the caller's telnet commands out of what it passes to the door (IAC
  // IAC is one 0xFF), as the BBS's own telnet layer does.
};

constexpr Relay kDirect{};
// Synchronet: native program with Intercept I/O and Binary I/O, and its socket doors' relay
// socket, which carries no telnet.
constexpr Relay kSynchronet{true, false, true, false};
// WWIV's standard-I/O relay: LF to CR LF, 0xFF passed as it is.
constexpr Relay kWwiv{true, true, false, false};
// ENiGMA½ for a caller on a code-page-437 terminal (SyncTERM), and for one on UTF-8.
constexpr Relay kEnigmaCp437{true, true, true, false};
constexpr Relay kEnigmaUtf8{true, true, false, true};

std::string ToCaller(const Relay& relay, const char* bytes, std::size_t size) {
  if (!relay.relays) return std::string(bytes, size);
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (relay.lfToCrLf && b == '\n') out += "\r\n";
    else if (relay.doublesFf && b == 0xFF) out += "\xff\xff";
    else if (relay.toUtf8 && b >= 0x80) out += Cp437Glyph(b);
    else out += char(b);
  }
  return out;
}

enum class Line {
  StdioPty,     // the door's standard input and output are a pty the BBS relays
  SocketOnFd,   // a TCP socket the door inherits as descriptor kHandle
  ListensTcp,   // the BBS listens on 127.0.0.1, the door connects ({srvPort} is the port)
  ListensUnix,  // the BBS listens on a Unix socket ({socket} is its path)
};

struct LaunchCase {
  const char* name;
  const char* bbsType;  // TARVEX.CFG line 1
  const char* dropDir;  // where the BBS writes the drop file, under the door directory here
  std::vector<std::pair<const char*, const char*>> dropFiles;  // fixture, name as written
  const char* sysopLevel;                                      // TARVEX.CFG line 6
  Line line;
  std::vector<std::string> environment;  // {srvPort} and {socket} stand for the BBS's
  Relay relay;
  bool doorTelnet;     // the door speaks telnet on its line
  bool callerIsSysop;  // the drop file's level is the sysop's: the sysop's menu
  bool downloads;      // false: no transfer survives the relay; the caller only browses
};
void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

// Every byte value, a run of 0xFF (telnet's IAC), then noise.
std::string Payload() {
  std::string bytes;
  for (int round = 0; round < 32; ++round)
    for (int b = 0; b < 256; ++b) bytes += char(b);
  bytes += std::string(300, '\xff');
  std::mt19937 random(5);
  for (int i = 0; i < 32 * 1024; ++i) bytes += char(random() & 0xFF);
  return bytes;
}

class BbsLaunch : public ::testing::TestWithParam<LaunchCase> {
 protected:
  std::string directory;  // the door directory; the BBS's drop folder lies in it
  e2e::ChildProcess door;
  int bbsEnd = -1;    // the BBS's end of the door's line
  int doorsEnd = -1;  // the door's end, until the door has it
  int listener = -1;
  std::vector<std::pair<std::string, std::string>> codes;  // the BBS's command-line codes
  TelnetClient caller;     // the caller's telnet client
  TelnetClient bbsTelnet;  // the BBS's telnet layer on the caller's connection
  std::string shown;       // what reached the caller's terminal, telnet taken out
  std::size_t readFrom = 0;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-bbs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    fs::create_directories(directory + "/files");
    fs::create_directories(directory + "/receive");
  }

  void TearDown() override {
    // A door still running after a failure would write its log into the folder being removed.
    if (door.pid > 0) {
      kill(door.pid, SIGKILL);
      waitpid(door.pid, nullptr, 0);
      door.pid = -1;
    }
    if (bbsEnd >= 0) close(bbsEnd);
    if (doorsEnd >= 0) close(doorsEnd);
    if (listener >= 0) close(listener);
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  void WriteSetUp(const LaunchCase& c) {
    const std::string dropDir = directory + "/" + c.dropDir;
    fs::create_directories(dropDir);
    for (const auto& [fixture, name] : c.dropFiles)
      WriteText(dropDir + "/" + name,
                ReadText(std::string(TARVEX_FIXTURES) + "/dropfiles/" + fixture));
    WriteText(directory + "/TARVEX.CFG", std::string(c.bbsType) + "\r\n" + dropDir +
                                             "\r\nTest BBS\r\nTest Sysop\r\n0\r\n" +
                                             c.sysopLevel + "\r\nGSZ.EXE\r\nNO\r\n");
  }

  void OpenLine(Line line) {
    if (line == Line::StdioPty) {
      ASSERT_EQ(openpty(&bbsEnd, &doorsEnd, nullptr, nullptr, nullptr), 0);
      fcntl(bbsEnd, F_SETFD, FD_CLOEXEC);
      fcntl(doorsEnd, F_SETFD, FD_CLOEXEC);
      fcntl(bbsEnd, F_SETFL, fcntl(bbsEnd, F_GETFL) | O_NONBLOCK);
    } else if (line == Line::ListensUnix) {
      const std::string path = directory + "/node1.sock";
      e2e::ListenUnix(listener, path);
      codes.push_back({"{socket}", path});
    } else if (line == Line::ListensTcp) {
      int port = 0;
      e2e::ListenLoopback(listener, port);
      codes.push_back({"{srvPort}", std::to_string(port)});
    } else {
      e2e::ConnectLoopback(bbsEnd, doorsEnd);
    }
  }

  std::string WithCodes(std::string text) const {
    for (const auto& [code, value] : codes)
      for (std::size_t at; (at = text.find(code)) != std::string::npos;)
        text.replace(at, code.size(), value);
    return text;
  }

  // The door, headless as a BBS starts it (standard input /dev/null, output and errors to
  // door.log) unless its standard I/O is the line, with contrib/ on its PATH.
  void StartDoor(const LaunchCase& c) {
    std::vector<std::string> added;
    for (const std::string& entry : c.environment) added.push_back(WithCodes(entry));
    const bool onStdio = c.line == Line::StdioPty;
    const bool onFd = c.line == Line::SocketOnFd;
    door.pid = e2e::StartHeadlessDoor(directory, added, onStdio ? doorsEnd : -1,
                                      onFd ? doorsEnd : -1, kHandle);
    ASSERT_GE(door.pid, 0);
    if (doorsEnd >= 0) close(doorsEnd);
    doorsEnd = -1;
  }

  // The door's connection to the BBS that listens for it.
  void AcceptDoor() {
    bbsEnd = e2e::AcceptWithin(listener, kWaitMs);
    ASSERT_GE(bbsEnd, 0) << "the door did not connect; log: " << DoorLog();
  }

  std::string DoorLog() const { return ReadText(directory + "/door.log"); }

  // Bytes on the door's line, as they are.
  void ToDoor(const std::string& bytes) { e2e::WriteAll(bbsEnd, bytes, kWaitMs); }

  // What the caller's telnet client sends, through the BBS to the door.
  void FromCaller(const std::string& bytes) {
    if (!GetParam().relay.relays) return ToDoor(bytes);
    std::string data;
    bbsTelnet.Decode(bytes.data(), bytes.size(), data);
    bbsTelnet.answers.clear();  // the BBS's own negotiation with the caller is not the door's
    ToDoor(data);
  }

  void SendKeys(const std::string& keys) { FromCaller(TelnetClient::Escape(keys)); }

  // What the door sent, through the BBS to the caller's terminal, into data. False once the
  // door's end is closed.
  bool ReadDoor(std::string& data, int waitMs) {
    pollfd input{bbsEnd, POLLIN, 0};
    if (poll(&input, 1, waitMs) <= 0) return true;
    char buffer[65536];
    const ssize_t got = read(bbsEnd, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno == EIO)) return false;
    if (got < 0) return true;
    const std::string toCaller = ToCaller(GetParam().relay, buffer, std::size_t(got));
    caller.Decode(toCaller.data(), toCaller.size(), data);
    if (!caller.answers.empty()) {
      const std::string answers = std::move(caller.answers);
      caller.answers.clear();
      FromCaller(answers);
    }
    return true;
  }

  ::testing::AssertionResult Expect(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (shown.find(text, readFrom) == std::string::npos) {
      if (Clock::now() > deadline || !ReadDoor(shown, 50))
        return ::testing::AssertionFailure()
               << "the caller did not get \"" << text << "\"; log: " << DoorLog();
    }
    readFrom = shown.find(text, readFrom) + text.size();
    return ::testing::AssertionSuccess();
  }

  // The caller's rz on a socket pair: what reaches the caller goes to it, its answers go back
  // through the caller's telnet client, until it ends. True when it ended with 0, or when it
  // only waits for the sender's closing "OO" after the door has gone on to its next screen: on
  // a pty sz flushes its output right after writing that "OO", and a receiver that misses it
  // repeats its ZFIN until its own time-out, with the file complete.
  ::testing::AssertionResult ReceiveWithRz() {
    const std::size_t transferFrom = readFrom;
    const std::string pending = shown.substr(readFrom);
    shown.resize(readFrom);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return ::testing::AssertionFailure() << "socketpair";
    const pid_t receiver = e2e::StartReceiver({"rz", "-y"}, directory + "/receive", pair[1]);
    close(pair[1]);
    const int socket = pair[0];
    send(socket, pending.data(), pending.size(), MSG_NOSIGNAL);
    int status = -1;
    bool waitsForClosing = false;
    std::string lastWords;  // rz's last answer
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    auto doorWentOn = Clock::time_point::max();
    char buffer[65536];
    while (Clock::now() < deadline) {
      pollfd fds[2] = {{bbsEnd, POLLIN, 0}, {socket, POLLIN, 0}};
      poll(fds, 2, 20);
      if (fds[0].revents) {
        std::string data;
        if (!ReadDoor(data, 0)) break;
        shown += data;
        send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (doorWentOn == Clock::time_point::max() &&
            shown.find("ontinue ", transferFrom) != std::string::npos)
          doorWentOn = Clock::now();
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
          lastWords.assign(buffer, std::size_t(got));
          SendKeys(lastWords);
        }
      }
      if (waitpid(receiver, &status, WNOHANG) == receiver) {
        ssize_t got;
        while ((got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
          SendKeys(std::string(buffer, std::size_t(got)));
        break;
      }
      status = -1;
      if (doorWentOn != Clock::time_point::max() &&
          Clock::now() > doorWentOn + std::chrono::seconds(1)) {
        waitsForClosing = lastWords.find("\x18" "B08") != std::string::npos;  // ZFIN
        break;
      }
    }
    close(socket);
    if (status == -1) {
      kill(receiver, SIGKILL);
      waitpid(receiver, nullptr, 0);
      if (waitsForClosing) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "rz did not end; log: " << DoorLog();
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return ::testing::AssertionFailure() << "rz failed (" << status << "); log: " << DoorLog();
    return ::testing::AssertionSuccess();
  }

  int ExitCode() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    std::string ignored;
    while (door.Running()) {
      if (Clock::now() > deadline) return -1;
      if (!ReadDoor(ignored, 20)) usleep(20 * 1000);
    }
    return door.exitCode;
  }
};

TEST_P(BbsLaunch, CallerBrowsesAndAZmodemDownloadArrivesIntact) {
  const LaunchCase& c = GetParam();
  const e2e::CatalogueFile file{"EVERY.BIN", Payload()};
  e2e::WriteCatalogue(directory, {file});
  WriteSetUp(c);
  OpenLine(c.line);
  if (HasFatalFailure()) return;
  StartDoor(c);
  if (HasFatalFailure()) return;
  if (c.line == Line::ListensTcp || c.line == Line::ListensUnix) AcceptDoor();
  if (HasFatalFailure()) return;

  ASSERT_TRUE(Expect("Tarvex v1.0"));
  ASSERT_TRUE(Expect("Press Any Key"));
  SendKeys("x");
  ASSERT_TRUE(Expect("Quit To BBS"));
  // The menu's prompt marks, code page 437 0xAF, as the caller's terminal expects them: once
  // converted by a BBS that converts, as they are elsewhere.
  ASSERT_TRUE(Expect(c.relay.toUtf8 ? "\u00bb\u00bb " : "\xaf\xaf "));
  EXPECT_EQ(shown.find("\u252c\u2557"), std::string::npos) << "converted twice";
  EXPECT_EQ(shown.find("Add Files") != std::string::npos, c.callerIsSysop);
  if (c.doorTelnet) {
    EXPECT_TRUE(caller.seen.count({e2e::kWill, 1})) << "the door did not offer to echo";
  } else {
    EXPECT_TRUE(caller.seen.empty()) << "the door spoke telnet";
    EXPECT_EQ(shown.find('\xff'), std::string::npos) << "telnet reached the caller as text";
  }

  SendKeys("V");
  ASSERT_TRUE(Expect("EVERY.BIN"));
  ASSERT_TRUE(Expect("ontinue "));
  if (c.downloads) {
    SendKeys("M");
    ASSERT_TRUE(Expect("File Number : "));
    SendKeys("1");
    ASSERT_TRUE(Expect("ontinue "));
    SendKeys("D");
    ASSERT_TRUE(Expect("Select Protocol :"));
    SendKeys("Z");
    ASSERT_TRUE(Expect("Zmodem"));
    ASSERT_TRUE(ReceiveWithRz());
    ASSERT_TRUE(Expect("ontinue "));
    EXPECT_EQ(shown.find("Download Failure", readFrom), std::string::npos);
    EXPECT_TRUE(ReadText(directory + "/receive/EVERY.BIN") == file.content)
        << "EVERY.BIN did not arrive intact";
    EXPECT_EQ(e2e::DownloadCounts(directory), (std::vector<int>{1}));
  }
  SendKeys("S");
  ASSERT_TRUE(Expect("Quit To BBS"));
  SendKeys("Q");
  EXPECT_EQ(ExitCode(), 0) << DoorLog();
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, BbsLaunch,
    ::testing::Values(
        // Synchronet: a native program with Intercept I/O and Binary I/O; its DOOR32.SYS for
        // such a door says comm type 0, handle -1. Its sysop is at level 90.
        LaunchCase{"SynchronetStdioBinaryIo", "DOOR32", "node1",
                   {{"synchronet_stdio_door32.sys", "door32.sys"}}, "90", Line::StdioPty,
                   {"TARVEX_COM1=stdio", "TARVEX_TELNET=0"}, kSynchronet, false, false, true},
        // Synchronet's socket door with %H on the command line and DOOR.SYS; the caller is the
        // sysop.
        LaunchCase{"SynchronetSocketDoorSys", "GAP", "node1",
                   {{"synchronet_door.sys", "DOOR.SYS"}}, "90", Line::SocketOnFd,
                   {"TARVEX_COM1=fd:7", "TARVEX_TELNET=0"}, kSynchronet, false, true, true},
        // The same socket named in DOOR32.SYS, comm type 2: the door's telnet off, the line
        // the wrapper names not used.
        LaunchCase{"SynchronetSocketDoor32TelnetOff", "DOOR32", "node1",
                   {{"synchronet_door32.sys", "door32.sys"}}, "90", Line::SocketOnFd,
                   {"TARVEX_COM1=fd:7", "TARVEX_TELNET=0"}, kSynchronet, false, false, true},
        // WWIV's standard-I/O chain, CHAIN.TXT in e/NODE/temp: the door's telnet doubles the
        // 0xFF the relay does not, escaping keeps LF out of the Zmodem stream.
        LaunchCase{"WwivStdioChainTxt", "WWIV", "e/1/temp", {{"wwiv5_chain.txt", "chain.txt"}},
                   "255", Line::StdioPty,
                   {"TARVEX_COM1=stdio", "TARVEX_TELNET=1", "TARVEX_ZMODEM_ESCAPE=1"}, kWwiv,
                   true, false, true},
        // WWIV's socket chain: %H is the caller's own telnet socket, DOOR32.SYS comm type 0.
        LaunchCase{"WwivSocketDoor32CommTypeZero", "DOOR32", "e/1/temp",
                   {{"wwiv5_door32.sys", "door32.sys"}}, "255", Line::SocketOnFd,
                   {"TARVEX_COM1=fd:7", "TARVEX_TELNET=1"}, kDirect, true, false, true},
        // WWIV's listening TCP port and Unix socket behind a relay that changes the bytes as
        // its standard I/O does, with the settings such a relay wants; PCBOARD.SYS with the
        // rate at offset 13, and CHAIN.TXT.
        LaunchCase{"WwivListeningPortPcboardSys", "PCB", "e/1/temp",
                   {{"wwiv_nul_pcboard.sys", "PCBOARD.SYS"}}, "255", Line::ListensTcp,
                   {"TARVEX_COM1=tcp:127.0.0.1:{srvPort}", "TARVEX_TELNET=1",
                    "TARVEX_ZMODEM_ESCAPE=1"},
                   kWwiv, true, false, true},
        LaunchCase{"WwivUnixSocketChainTxt", "WWIV", "e/1/temp",
                   {{"wwiv5_chain.txt", "chain.txt"}}, "255", Line::ListensUnix,
                   {"TARVEX_COM1=unix:{socket}", "TARVEX_TELNET=1", "TARVEX_ZMODEM_ESCAPE=1"},
                   kWwiv, true, false, true},
        // ENiGMA½'s socket door (io: socket, {srvPort}) with DOOR.SYS, and its stdio door with
        // DORINFO1.DEF, for a caller on a code-page-437 terminal.
        LaunchCase{"EnigmaSocketDoorSys", "GAP", "drop/node1", {{"enigma_door.sys", "DOOR.SYS"}},
                   "100", Line::ListensTcp,
                   {"TARVEX_COM1=tcp:127.0.0.1:{srvPort}", "TARVEX_ZMODEM_ESCAPE=1"},
                   kEnigmaCp437, false, false, true},
        LaunchCase{"EnigmaStdioDorinfo", "RBBS", "drop/node1",
                   {{"enigma_dorinfo1.def", "DORINFO1.DEF"}}, "100", Line::StdioPty,
                   {"TARVEX_COM1=stdio", "TARVEX_ZMODEM_ESCAPE=1"}, kEnigmaCp437, false, false,
                   true},
        // ENiGMA½ for a caller on a UTF-8 terminal converts the door's code page 437 itself:
        // TARVEX_CHARSET unset, and no transfer survives the conversion.
        LaunchCase{"EnigmaUtf8CallerCharsetUnset", "RBBS", "drop/node1",
                   {{"enigma_dorinfo1.def", "DORINFO1.DEF"}}, "100", Line::StdioPty,
                   {"TARVEX_COM1=stdio"}, kEnigmaUtf8, false, false, false},
        // Mystic: DOOR32.SYS, comm type 2 on the caller's telnet socket; nothing to set.
        LaunchCase{"MysticDoor32Socket", "DOOR32", "temp1", {{"mystic_door32.sys", "door32.sys"}},
                   "255", Line::SocketOnFd, {}, kDirect, true, false, true}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
