// Eight nodes on one door directory: eight built doors at once, each on its own pty with its
// own TARVEX.CFG and drop directory, each with a scripted caller that views the list and
// downloads through GSZ.EXE and lrzsz's rz, and a sysop session whose pack runs while they
// browse. Two callers fetch the all-files list at the same moment. Afterwards every download
// count is exact, every live record is there, no session failed and no work file is left.
//
// Each caller runs in a thread of its own; the receivers are started with posix_spawn, which
// is safe beside other threads where a fork followed by C++ would not be. The doors are all
// started (forked) before any thread.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/file_record.h"
#include "e2e/catalogue_files.h"
#include "e2e/headless_door.h"
#include "e2e/pty_door.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using e2e::ReadText;
using e2e::WriteText;

constexpr int kNodes = 8;
constexpr int kRounds = 5;
constexpr int kFilesPerRound = 5;  // 25 downloads per caller
constexpr int kStepMs = 60000;     // generous: eight doors and their receivers share the machine

struct CatalogueEntry {
  std::string name;
  bool deleted = false;
};

// The caller's side of one node: the pty master, what the door sent, where the next
// expectation looks, and the first thing that went wrong.
struct Caller {
  int node = 0;
  e2e::Pty pty;
  pid_t door = -1;
  std::string receiveDir;
  std::string failure;

  bool Expect(const std::string& text, int milliseconds = kStepMs) {
    if (!failure.empty()) return false;
    bool seen = e2e::PumpUntil({&pty}, milliseconds, [&] { return pty.Holds(text); });
    if (!seen) {
      failure = "node " + std::to_string(node) + " waited in vain for \"" + text + "\"; last: " +
                pty.received.substr(pty.received.size() > 300 ? pty.received.size() - 300 : 0);
      return false;
    }
    pty.Consume(text);
    return true;
  }

  bool Send(const std::string& bytes) {
    if (!failure.empty()) return false;
    if (!pty.Send(bytes)) failure = "node " + std::to_string(node) + " could not send";
    return failure.empty();
  }
};

pid_t SpawnReceiver(const std::string& directory, int socket) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_adddup2(&actions, socket, 0);
  posix_spawn_file_actions_adddup2(&actions, socket, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char rz[] = "rz";
  char overwrite[] = "-y";
  char* argv[] = {rz, overwrite, nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "rz", &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Plays `count` Zmodem receivers, one after the other, over a socket relayed to the pty, until
// the door sends doneText. Between two receivers the tail of the last transfer is dropped and
// what comes after a short quiet is kept for the next one (see the download end-to-end tests).
bool Receive(Caller& caller, int count, const std::string& doneText) {
  if (!caller.failure.empty()) return false;
  e2e::Pty& pty = caller.pty;
  std::string transcript;
  std::string pending = pty.received.substr(pty.readFrom);
  pty.received.resize(pty.readFrom);
  int started = 0;
  pid_t receiver = -1;
  int socket = -1;
  auto nextStart = Clock::now();
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStepMs * 2);
  char buffer[65536];
  while (transcript.find(doneText) == std::string::npos) {
    if (Clock::now() > deadline) {
      caller.failure = "node " + std::to_string(caller.node) + ": transfers did not end";
      break;
    }
    if (receiver < 0 && started < count && Clock::now() >= nextStart) {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
      receiver = SpawnReceiver(caller.receiveDir, pair[1]);
      close(pair[1]);
      socket = pair[0];
      ++started;
      if (!pending.empty()) send(socket, pending.data(), pending.size(), MSG_NOSIGNAL);
      pending.clear();
    }
    pollfd fds[2] = {{pty.master, POLLIN, 0}, {socket, POLLIN, 0}};
    poll(fds, 2, 20);
    if (fds[0].revents & POLLIN) {
      ssize_t got = read(pty.master, buffer, sizeof buffer);
      if (got > 0) {
        transcript.append(buffer, std::size_t(got));
        if (socket >= 0) send(socket, buffer, std::size_t(got), MSG_NOSIGNAL);
        else if (Clock::now() >= nextStart) pending.append(buffer, std::size_t(got));
      }
    }
    if (socket >= 0 && fds[1].revents) {
      ssize_t got = read(socket, buffer, sizeof buffer);
      if (got > 0) pty.Send(std::string(buffer, std::size_t(got)));
    }
    int status = 0;
    if (receiver > 0 && waitpid(receiver, &status, WNOHANG) == receiver) {
      ssize_t got;
      while ((got = read(socket, buffer, sizeof buffer)) > 0)
        pty.Send(std::string(buffer, std::size_t(got)));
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
  if (transcript.find("Download Failure") != std::string::npos && caller.failure.empty())
    caller.failure = "node " + std::to_string(caller.node) + ": Download Failure";
  const std::size_t at = transcript.find(doneText);
  if (at != std::string::npos) pty.received += transcript.substr(at);
  return caller.failure.empty();
}

class NodesOnOneDoor : public ::testing::Test {
 protected:
  std::string directory;
  std::vector<std::unique_ptr<Caller>> callers;
  std::map<std::string, std::string> contents;  // file name -> bytes
  std::vector<CatalogueEntry> catalogue;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-nodes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    fs::create_directories(directory + "/files");
  }

  void TearDown() override {
    for (auto& caller : callers)
      if (caller->door > 0) {
        kill(caller->door, SIGKILL);
        waitpid(caller->door, nullptr, 0);
      }
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  static std::string Shared(int k) { return "SHARED" + std::to_string(k) + ".BIN"; }
  static std::string Own(int node, char which) {
    return "OWN" + std::to_string(node) + which + ".BIN";
  }

  // Three shared files, two of each node's own, and three deleted records among them.
  void WriteCatalogue() {
    unsigned seed = 1;
    auto add = [&](const std::string& name, bool deleted) {
      catalogue.push_back({name, deleted});
      contents[name] = e2e::RandomBytes(2000 + seed * 97, seed);
      ++seed;
    };
    for (int k = 1; k <= 3; ++k) add(Shared(k), false);
    add("DEL1.BIN", true);
    for (int node = 1; node <= kNodes; ++node) {
      add(Own(node, 'A'), false);
      if (node == 3) add("DEL2.BIN", true);
      add(Own(node, 'B'), false);
    }
    add("DEL3.BIN", true);
    std::string data(kRecordSize, '\0');
    int number = 1;
    for (const CatalogueEntry& entry : catalogue) {
      WriteText(directory + "/files/" + entry.name, contents[entry.name]);
      FileRecord record;
      record.deleted = entry.deleted ? 1 : 0;
      record.recordNumber = number++;
      record.path = "files/" + entry.name;
      record.name = entry.name;
      record.size = std::to_string(contents[entry.name].size());
      record.date = "03/07/94";
      record.description[0] = "The file " + entry.name;
      RecordBytes bytes = EncodeRecord(record);
      data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    WriteText(directory + "/TARVEX.DAT", data);
  }

  // Node n: TARVEX.CFG named NODEn.CFG whose line 2 is its own drop directory, DOOR.SYS there
  // with the given security level.
  Caller& AddNode(int node, int level) {
    const std::string drop = directory + "/node" + std::to_string(node);
    fs::create_directories(drop + "/receive");
    WriteText(directory + "/NODE" + std::to_string(node) + ".CFG",
              "GAP\r\n" + drop + "\r\nTest BBS\r\nTest Sysop\r\n0\r\n1000\r\nDSZ.EXE\r\nNO\r\n");
    WriteText(drop + "/DOOR.SYS", e2e::DoorSys("COM1:", 38400, true, level));
    callers.push_back(std::make_unique<Caller>());
    Caller& caller = *callers.back();
    caller.node = node;
    caller.receiveDir = drop + "/receive";
    EXPECT_TRUE(caller.pty.Open());
    return caller;
  }

  void StartDoor(Caller& caller) {
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
    const std::string config = "NODE" + std::to_string(caller.node) + ".CFG";
    const std::string log = directory + "/node" + std::to_string(caller.node) + "/door.log";
    const std::string path = e2e::ContribPath();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setsid();
      if (chdir(directory.c_str()) != 0) _exit(120);
      int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int nullFd = open("/dev/null", O_RDWR);
      setenv("PATH", path.c_str(), 1);
      setenv("TARVEX_COM1", caller.pty.slaveName.c_str(), 1);
      dup2(nullFd, 0);
      dup2(logFd, 1);
      dup2(logFd, 2);
      for (int fd = 3; fd < 256; ++fd) close(fd);
      execl(program.c_str(), "TARVEX10", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    caller.door = pid;
  }

  std::vector<FileRecord> Records() const {
    const std::string data = ReadText(directory + "/TARVEX.DAT");
    std::vector<FileRecord> records;
    for (std::size_t at = 0; at + kRecordSize <= data.size(); at += kRecordSize) {
      RecordBytes bytes;
      std::copy_n(data.begin() + std::ptrdiff_t(at), kRecordSize, bytes.begin());
      records.push_back(DecodeRecord(bytes));
    }
    return records;
  }
};

// The caller's files of one round: the three shared ones and the node's own two.
std::vector<std::string> RoundFiles(int node) {
  return {"SHARED1.BIN", "OWN" + std::to_string(node) + "A.BIN", "SHARED2.BIN",
          "OWN" + std::to_string(node) + "B.BIN", "SHARED3.BIN"};
}

void ToTheMenu(Caller& caller) {
  if (caller.Expect("Press Any Key")) caller.Send("x");
  caller.Expect("Quit To BBS");
}

// V shows the first page (read while the sysop's pack may run), S goes back; then D with the
// round's names, Zmodem, and one receiver per file.
void DownloadRound(Caller& caller, const std::vector<std::string>& names) {
  caller.Send("V");
  caller.Expect("ontinue ");
  caller.Send("S");
  caller.Expect("Quit To BBS");
  caller.Send("D");
  for (std::size_t i = 0; i < names.size(); ++i) {
    caller.Expect(" File # " + std::to_string(i + 1) + ":");
    caller.Send(names[i] + "\r");
  }
  caller.Expect(" File # " + std::to_string(names.size() + 1) + ":");
  caller.Send("\r");
  caller.Expect("Select Protocol :");
  caller.Send("Z");
  caller.Expect("Zmodem");
  Receive(caller, int(names.size()), "Quit To BBS");
}

TEST_F(NodesOnOneDoor, EightCallersCountExactlyWhileASysopPacksAndLeaveNoWorkFile) {
  WriteCatalogue();
  for (int node = 1; node <= kNodes; ++node) AddNode(node, 10);
  Caller& sysop = AddNode(kNodes + 1, 1000);
  ASSERT_FALSE(HasFailure());
  for (int node = 0; node < kNodes; ++node) StartDoor(*callers[std::size_t(node)]);
  StartDoor(sysop);

  std::atomic<int> atListMenu{0};
  std::atomic<int> downloadsDone{0};
  std::vector<std::thread> threads;
  for (int node = 0; node < kNodes; ++node) {
    threads.emplace_back([&, node] {
      Caller& caller = *callers[std::size_t(node)];
      ToTheMenu(caller);
      if (node < 2) {
        // Nodes 1 and 2 ask for the all-files list and send their protocol key together.
        caller.Send("F");
        caller.Expect("Protocol ");
        ++atListMenu;
        while (atListMenu < 2 && caller.failure.empty()) std::this_thread::yield();
        caller.Send("Z");
        caller.Expect("Zmodem");
        Receive(caller, 1, "Quit To BBS");
      }
      for (int round = 0; round < kRounds; ++round) {
        DownloadRound(caller, RoundFiles(caller.node));
        downloadsDone += kFilesPerRound;
      }
      caller.Send("Q");
    });
  }
  // The sysop deletes nothing new, but saving a record asks for the pack at Quit, which then
  // runs while the callers are in the middle of their rounds.
  threads.emplace_back([&] {
    ToTheMenu(sysop);
    while (downloadsDone < kNodes * kFilesPerRound && sysop.failure.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sysop.Send("E");
    sysop.Expect("File To Edit : ");
    sysop.Send("DEL2\r");
    sysop.Expect("uit and Save");
    sysop.Expect("ABCDEFGHIJKLMNOQ");
    sysop.Send("Q");
    sysop.Expect("Quit To BBS");
    sysop.Send("Q");
  });
  for (std::thread& thread : threads) thread.join();

  for (auto& caller : callers) {
    EXPECT_EQ(caller->failure, "");
    e2e::ChildProcess ended;
    ended.pid = caller->door;
    caller->door = -1;
    EXPECT_EQ(ended.ExitCode({&caller->pty}, kStepMs), 0)
        << "node " << caller->node << ": "
        << ReadText(directory + "/node" + std::to_string(caller->node) + "/door.log");
  }

  // The packed catalogue: every live record in its order, numbered anew, with exact counts.
  std::vector<FileRecord> records = Records();
  std::vector<std::string> live;
  for (const CatalogueEntry& entry : catalogue)
    if (!entry.deleted) live.push_back(entry.name);
  ASSERT_EQ(records.size(), live.size() + 1);
  for (std::size_t i = 0; i < live.size(); ++i) {
    const FileRecord& record = records[i + 1];
    EXPECT_EQ(record.name, live[i]);
    EXPECT_EQ(record.recordNumber, std::int32_t(i + 1));
    EXPECT_EQ(record.deleted, 0);
    const bool shared = live[i].rfind("SHARED", 0) == 0;
    EXPECT_EQ(record.downloads, shared ? kNodes * kRounds : kRounds) << live[i];
  }
  for (int node = 1; node <= kNodes; ++node) {
    const std::string received = directory + "/node" + std::to_string(node) + "/receive/";
    for (const std::string& name : RoundFiles(node))
      EXPECT_TRUE(ReadText(received + name) == contents[name]) << name << " on node " << node;
  }
  // Both lists arrived whole under their own name.
  const std::string list1 = ReadText(directory + "/node1/receive/TARVEX.TXT");
  EXPECT_EQ(list1.rfind("File Name        Size          Date \r\n", 0), 0u);
  for (const CatalogueEntry& entry : catalogue)
    EXPECT_NE(list1.find("\r\n" + entry.name + " "), std::string::npos) << entry.name;
  EXPECT_EQ(ReadText(directory + "/node2/receive/TARVEX.TXT"), list1);
  // Nothing of the sessions' work is left in the door directory.
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "TARVEX.DAT" || name == "TARVEX.LOG" || name == "files" ||
                name.rfind("node", 0) == 0 || name.rfind("NODE", 0) == 0)
        << name << " was left behind";
  }
  // The nodes' log lines stand whole, one event each, however the sessions ran together.
  const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d TARVEX10\[\d+\] [a-z-]+ .*)");
  std::istringstream log(ReadText(directory + "/TARVEX.LOG"));
  int downloadsLogged = 0;
  for (std::string line; std::getline(log, line);) {
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
    if (line.find("] download ") != std::string::npos && line.find(" result=ok ") != std::string::npos)
      ++downloadsLogged;
  }
  EXPECT_EQ(downloadsLogged, kNodes * kRounds * kFilesPerRound);
}

}  // namespace
}  // namespace tarvex
