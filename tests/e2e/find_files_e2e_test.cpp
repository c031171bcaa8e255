// The built door with TARVEX_FIND=1 on real pseudo-terminals: a caller searches, marks the match
// and receives it with lrzsz's rz through contrib/GSZ.EXE; and two nodes whose callers leave at
// the same moment, by Quit and by hanging up, both keep their visits in the one TARVEX.USR.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "e2e/catalogue_files.h"
#include "e2e/pty_door.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using e2e::ReadText;
using e2e::WriteText;

// Limit in milliseconds for a single wait, such as one Expect or one ExitCode. ReceiveOne allows
// twice as much, 40 seconds, for a whole transfer.
constexpr int kStepMs = 20000;

std::string DoorSysOf(const std::string& name) {
  std::vector<std::string> lines(20, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[9] = name;
  lines[14] = "10";
  lines[18] = "45";
  lines[19] = "NG";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// One node: its drop directory and TARVEX.CFG in the shared door directory, its pty, its door.
struct Node {
  // Declared before door, so it is destroyed after it: members go in reverse order, and the line
  // outlives the process using it.
  e2e::Pty pty;
  e2e::ChildProcess door;
  std::string config;

  // The ASSERT macros here return from Start only, not from the test, so a caller has to check
  // HasFatalFailure() before using the node.
  void Start(const std::string& directory, int number, const std::string& caller) {
    const std::string drop = directory + "/node" + std::to_string(number);
    fs::create_directories(drop);
    WriteText(drop + "/DOOR.SYS", DoorSysOf(caller));
    config = directory + "/NODE" + std::to_string(number) + ".CFG";
    WriteText(config, "GAP\r\n" + drop + "\r\nTest BBS\r\nThe Sysop\r\n0\r\n1000\r\nGSZ.EXE\r\nNO\r\n");
    ASSERT_TRUE(pty.Open());
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
    // contrib stands first, so that its GSZ.EXE is found ahead of any other on the PATH. The
    // fallback covers a test run without a PATH, as a null pointer must not reach the string.
    const std::string path = std::string(TARVEX_SOURCE_DIR) + "/contrib:" +
                             (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    door.pid = fork();
    ASSERT_GE(door.pid, 0);
    // The child leaves only through execl or _exit, so it never runs on into the test or the
    // parent's exit handlers.
    if (door.pid == 0) {
      setsid();
      if (chdir(directory.c_str()) != 0) _exit(120);
      int nullFd = open("/dev/null", O_RDWR);
      dup2(nullFd, 0);
      dup2(nullFd, 1);
      dup2(nullFd, 2);
      setenv("PATH", path.c_str(), 1);
      setenv("TARVEX_COM1", pty.slaveName.c_str(), 1);
      setenv("TARVEX_FIND", "1", 1);
      // The test's own environment is inherited, so settings that could change the door's output
      // or logging are removed.
      unsetenv("TARVEX_CHARSET");
      unsetenv("TARVEX_LOG");
      // Drops the descriptors copied by fork, the pty masters among them. The second node's door
      // would otherwise hold the first node's master, and closing it in the test would not hang up
      // that line.
      for (int fd = 3; fd < 64; ++fd) close(fd);
      execl(program.c_str(), "TARVEX10", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ::testing::AssertionResult Expect(const std::string& text, int milliseconds = kStepMs) {
    if (!e2e::PumpUntil({&pty}, milliseconds, [&] { return pty.Holds(text); }))
      return ::testing::AssertionFailure() << "the door did not send \"" << text << "\"";
    // Moves the reading position past the match, so the next Expect can be met only by later
    // output. Expected texts must therefore be given in the order the door sends them.
    pty.Consume(text);
    return ::testing::AssertionSuccess();
  }

  // From the title screen to the menu.
  ::testing::AssertionResult ToTheMenu() {
    if (auto seen = Expect("Press Any Key"); !seen) return seen;
    pty.Send("x");
    return Expect("[N] New Files");
  }
};

class FindFilesOnPty : public ::testing::Test {
 protected:
  std::string directory;

  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/tarvex-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    fs::create_directories(directory + "/files");
    fs::create_directories(directory + "/receive");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }
};

// rz on a socket relayed to the caller's pty until the door shows its prompt again.
::testing::AssertionResult ReceiveOne(Node& node, const std::string& receiveDir) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return ::testing::AssertionFailure();
  e2e::ChildProcess receiver;
  receiver.pid = e2e::StartReceiver({"rz", "-y"}, receiveDir, pair[1]);
  // With the parent's copy closed, only the receiver holds this end, and its exit shows as end of
  // file on pair[0].
  close(pair[1]);
  e2e::Pty& pty = node.pty;
  // What the door sent after the protocol's name belongs to the transfer.
  std::string transcript = pty.received.substr(pty.readFrom);
  // These bytes now live in transcript. Cutting them here leaves readFrom at the end of received,
  // where the prompt is put back after the transfer.
  pty.received.resize(pty.readFrom);
  // MSG_NOSIGNAL keeps a receiver that has already ended from killing the test with SIGPIPE.
  if (!transcript.empty()) send(pair[0], transcript.data(), transcript.size(), MSG_NOSIGNAL);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStepMs * 2);
  char buffer[65536];
  // The whole transcript is searched each time, so a prompt split between two reads is still
  // found.
  while (transcript.find("ontinue ") == std::string::npos) {
    if (Clock::now() > deadline) {
      close(pair[0]);
      return ::testing::AssertionFailure() << "the transfer did not end";
    }
    pollfd fds[2] = {{pty.master, POLLIN, 0}, {pair[0], POLLIN, 0}};
    // The short timeout lets the loop look at the deadline even when both sides are silent.
    poll(fds, 2, 20);
    if (fds[0].revents & POLLIN) {
      ssize_t got = read(pty.master, buffer, sizeof buffer);
      if (got > 0) {
        transcript.append(buffer, std::size_t(got));
        // Once the receiver has ended, the door's output goes on into the transcript only, as the
        // awaited prompt comes after the transfer.
        if (receiver.Running()) send(pair[0], buffer, std::size_t(got), MSG_NOSIGNAL);
      }
    }
    if (fds[1].revents & POLLIN) {
      ssize_t got = read(pair[0], buffer, sizeof buffer);
      if (got > 0) pty.Send(std::string(buffer, std::size_t(got)));
    }
  }
  close(pair[0]);
  // Gives back the prompt and what followed it, without the transfer's bytes, for the next Expect
  // to read.
  pty.received += transcript.substr(transcript.find("ontinue "));
  return ::testing::AssertionSuccess();
}

TEST_F(FindFilesOnPty, ACallerSearchesMarksTheMatchAndReceivesIt) {
  const std::string wanted(30000, 'w');
  e2e::WriteCatalogue(directory, {{"ONE.BIN", "one"}, {"GAME.ZIP", wanted}, {"TWO.BIN", "two"}});
  Node node;
  node.Start(directory, 1, "JOHN CALLER");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(node.ToTheMenu());
  node.pty.Send("S");
  ASSERT_TRUE(node.Expect("Search For : "));
  // Typed in mixed case to show that the search finds GAME.ZIP whatever the case.
  node.pty.Send("gAmE\r");
  ASSERT_TRUE(node.Expect("[1] GAME.ZIP"));
  ASSERT_TRUE(node.Expect("End of List"));
  EXPECT_FALSE(node.pty.received.find("ONE.BIN") != std::string::npos);
  node.pty.Send("M1");
  ASSERT_TRUE(node.Expect("[*] GAME.ZIP"));
  ASSERT_TRUE(node.Expect("ontinue "));
  node.pty.Send("DZ");
  ASSERT_TRUE(node.Expect("Zmodem"));
  ASSERT_TRUE(ReceiveOne(node, directory + "/receive"));
  EXPECT_TRUE(ReadText(directory + "/receive/GAME.ZIP") == wanted);
  // One count per record in catalogue order: only the second, GAME.ZIP, was downloaded.
  EXPECT_EQ(e2e::DownloadCounts(directory), (std::vector<int>{0, 1, 0}));
  node.pty.Send("S");
  ASSERT_TRUE(node.Expect("Quit To BBS"));
  node.pty.Send("Q");
  EXPECT_EQ(node.door.ExitCode({&node.pty}, kStepMs), 0);
  EXPECT_NE(ReadText(directory + "/TARVEX.USR").find(" JOHN%20CALLER\n"), std::string::npos);
}

TEST_F(FindFilesOnPty, TwoNodesEndingAtOnceBothKeepTheirVisits) {
  e2e::WriteCatalogue(directory, {{"ONE.BIN", "one"}});
  // A visit already on file, which has to survive every rewrite by the two nodes.
  WriteText(directory + "/TARVEX.USR", "01/02/03 EARLIER%20CALLER\n");
  std::vector<std::string> names;
  for (int round = 0; round < 3; ++round) {
    // Made anew in each round, so both doors and their lines are gone before the next round reuses
    // the node directories.
    Node first, second;
    const std::string a = "CALLER A" + std::to_string(round);
    const std::string b = "caller b" + std::to_string(round);
    first.Start(directory, 1, a);
    second.Start(directory, 2, b);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(first.ToTheMenu());
    ASSERT_TRUE(second.ToTheMenu());
    // The last round ends by hanging up, the others by Quit, both nodes in the same moment.
    if (round == 2) {
      first.pty.CloseMaster();
      second.pty.CloseMaster();
    } else {
      first.pty.Send("Q");
      second.pty.Send("Q");
    }
    EXPECT_EQ(first.door.ExitCode({&first.pty, &second.pty}, kStepMs), 0) << round;
    EXPECT_EQ(second.door.ExitCode({&first.pty, &second.pty}, kStepMs), 0) << round;
    names.push_back(a);
    names.push_back(b);
  }
  const std::string visits = ReadText(directory + "/TARVEX.USR");
  EXPECT_NE(visits.find("01/02/03 EARLIER%20CALLER\n"), std::string::npos) << visits;
  for (std::string name : names) {
    // The file holds a space in a name as %20: "CALLER A0" is looked for as "CALLER%20A0".
    name.replace(name.find(' '), 1, "%20");
    EXPECT_NE(visits.find(" " + name + "\n"), std::string::npos) << name << " in\n" << visits;
  }
  // One earlier visit and two callers in each of three rounds make 1 + 3 * 2 = 7 lines, so a visit
  // written twice fails as well as a lost one.
  EXPECT_EQ(std::count(visits.begin(), visits.end(), '\n'), 7) << visits;
  // No work file of the replacement (.TARVEX.USR.xxxxxx) and no session's folder is left.
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".TARVEX.USR."), std::string::npos) << name;
    EXPECT_EQ(name.find("TVWORK."), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tarvex
