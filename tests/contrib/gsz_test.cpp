// contrib/GSZ.EXE with real lrzsz: the adapter on a pseudo-terminal as the caller's line
// (descriptor 3), lrzsz's receiver on the caller's side. The receiver talks through a socket
// that the test relays to the pty master: a receiver on the master itself would flush the
// slave's input with its own (a pty shares one buffer pair), losing the sender's last ACK.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kGsz = std::string(TARVEX_SOURCE_DIR) + "/contrib/GSZ.EXE";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Every byte value, the flow-control and cancel characters included.
std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i < 256 ? i : random() & 0xFF);
  return bytes;
}

struct Outcome {
  int adapter = -1;   // exit code of GSZ.EXE
  std::string messages;  // what it wrote on standard error
};

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

class GszTest : public ::testing::Test {
 protected:
  std::string directory;
  std::string sendDir;
  std::string receiveDir;
  // The caller's side of the line as some BBSes carry it: every LF the adapter sends
  // arrives as CR LF.
  bool lfBecomesCrLf = false;
  // TARVEX_ZMODEM_ESCAPE for the adapter; unset when empty.
  std::string escapeSetting;
  // DSZLOG for the adapter (directory/DSZLOG.TXT) when true; unset otherwise.
  bool withLog = false;
  std::string LogPath() const { return directory + "/DSZLOG.TXT"; }
  // What the adapter sent towards the caller, in bytes.
  std::size_t bytesSent = 0;
  // A transfer that is expected to go nowhere: after this long the caller gives up (the
  // adapter and its lrzsz are killed), which is not a failure of the test. 0: it must end.
  int patienceSeconds = 0;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-gsz-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    sendDir = directory + "/send";
    receiveDir = directory + "/receive";
    fs::create_directories(sendDir);
    fs::create_directories(receiveDir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  std::string Offer(const std::string& name, const std::string& content) {
    WriteAll(sendDir + "/" + name, content);
    return sendDir + "/" + name;
  }

  // Runs GSZ.EXE with the arguments and the receiver (an argv, run in the receive directory)
  // on the caller's side. path, when given, replaces PATH for the adapter.
  Outcome Transfer(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& receiver, bool withLine = true,
                   const std::string& path = "", std::size_t cancelAfter = 0) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    int sockets[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    int messages[2];
    EXPECT_EQ(pipe(messages), 0);

    pid_t receiving = fork();
    if (receiving == 0) {
      if (chdir(receiveDir.c_str()) != 0) _exit(120);
      dup2(sockets[1], 0);
      dup2(sockets[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::vector<char*> argv;
      for (const std::string& word : receiver) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    pid_t sending = fork();
    if (sending == 0) {
      setpgid(0, 0);  // the adapter and its lrzsz, to be killed together
      if (chdir(directory.c_str()) != 0) _exit(120);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(messages[1], 2);
      if (withLine) dup2(slave, 3);
      else close(3);
      for (int fd = 4; fd < 64; ++fd) close(fd);
      unsetenv("TARVEX_LINE_FD");
      if (escapeSetting.empty()) unsetenv("TARVEX_ZMODEM_ESCAPE");
      else setenv("TARVEX_ZMODEM_ESCAPE", escapeSetting.c_str(), 1);
      if (!path.empty()) setenv("PATH", path.c_str(), 1);
      if (withLog) setenv("DSZLOG", LogPath().c_str(), 1);
      else unsetenv("DSZLOG");
      std::vector<char*> argv{const_cast<char*>(kGsz.c_str())};
      for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(slave);
    close(sockets[1]);
    close(messages[1]);

    Outcome outcome;
    bool receiverDone = false;
    bool masterOpen = true;
    bool socketOpen = true;
    bool messagesOpen = true;
    setpgid(sending, sending);
    auto deadline = Clock::now() + std::chrono::seconds(patienceSeconds ? patienceSeconds : 60);
    auto receiverDeadline = Clock::time_point::max();
    std::size_t relayed = 0;
    bytesSent = 0;
    while (outcome.adapter < 0 || !receiverDone || messagesOpen) {
      if (Clock::now() > deadline) {
        if (patienceSeconds == 0) ADD_FAILURE() << "transfer did not end";
        kill(-sending, SIGKILL);
        break;
      }
      pollfd fds[3] = {{masterOpen ? master : -1, POLLIN, 0},
                       {socketOpen ? sockets[0] : -1, POLLIN, 0},
                       {messagesOpen ? messages[0] : -1, POLLIN, 0}};
      poll(fds, 3, 20);
      char buffer[65536];
      if (fds[0].revents) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
          relayed += got;
          bytesSent += std::size_t(got);
          if (cancelAfter && relayed > cancelAfter && !receiverDone) {
            // The caller gives up: the receiver ends and the terminal sends the cancel.
            kill(receiving, SIGKILL);
            waitpid(receiving, nullptr, 0);
            receiverDone = true;
            socketOpen = false;
            const char cancel[] = "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b";
            (void)!write(master, cancel, sizeof cancel - 1);
          }
          std::string relay(buffer, std::size_t(got));
          if (lfBecomesCrLf)
            for (std::size_t at = 0; (at = relay.find('\n', at)) != std::string::npos; at += 2)
              relay.insert(at, 1, '\r');
          if (socketOpen) send(sockets[0], relay.data(), relay.size(), MSG_NOSIGNAL);
        } else {
          masterOpen = false;  // the adapter and its children have let go of the line
        }
      }
      if (fds[1].revents) {
        ssize_t got = read(sockets[0], buffer, sizeof buffer);
        if (got > 0) {
          if (masterOpen) (void)!write(master, buffer, got);
        } else {
          socketOpen = false;
        }
      }
      if (fds[2].revents) {
        ssize_t got = read(messages[0], buffer, sizeof buffer);
        if (got > 0) outcome.messages.append(buffer, got);
        else messagesOpen = false;
      }
      int status = 0;
      if (outcome.adapter < 0 && waitpid(sending, &status, WNOHANG) == sending) {
        outcome.adapter = ExitCodeOf(status);
        receiverDeadline = Clock::now() + std::chrono::seconds(3);
      }
      if (!receiverDone && waitpid(receiving, &status, WNOHANG) == receiving) receiverDone = true;
      // A receiver left waiting for a file that never comes is not the adapter's result.
      if (!receiverDone && Clock::now() > receiverDeadline) {
        kill(receiving, SIGKILL);
        waitpid(receiving, nullptr, 0);
        receiverDone = true;
      }
    }
    if (outcome.adapter < 0) waitpid(sending, nullptr, 0);
    if (!receiverDone) {
      kill(receiving, SIGKILL);
      waitpid(receiving, nullptr, 0);
    }
    close(master);
    close(sockets[0]);
    close(messages[0]);
    return outcome;
  }
};

TEST_F(GszTest, EachCommandSendsTheFileIntactAndEndsWithZero) {
  struct Case {
    const char* name;
    std::vector<std::string> command;  // the file is appended
    std::vector<std::string> receiver;
    std::size_t size;
  };
  const Case cases[] = {
      {"Zmodem", {"sz"}, {"rz", "-y"}, 70001},
      {"Zmodem with a port", {"sz", "port1"}, {"rz", "-y"}, 5001},
      {"Ymodem", {"ha", "both", "sb"}, {"rb", "-y"}, 30001},
      {"Xmodem", {"ha", "both", "sx"}, {"rx", "FILE.BIN"}, 128 * 100},
      {"DSZ port words first", {"port", "1", "ha", "slow", "sz"}, {"rz", "-y"}, 3000},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(receiveDir);
    fs::create_directories(receiveDir);
    const std::string content = Noise(c.size, seed++);
    std::vector<std::string> arguments = c.command;
    arguments.push_back(Offer("FILE.BIN", content));
    Outcome outcome = Transfer(arguments, c.receiver);
    EXPECT_EQ(outcome.adapter, 0) << outcome.messages;
    EXPECT_TRUE(ReadAll(receiveDir + "/FILE.BIN") == content) << "received file differs";
  }
}

// Through a relay that turns LF into CR LF, a raw LF in a Zmodem header or data breaks every
// transfer (sz and rz may retry the same header until the caller gives up); with the escaping
// setting none is sent. Escaping is off unless asked for: it costs bytes.
TEST_F(GszTest, ZmodemEscapingGetsFilesThroughARelayThatAddsCrBeforeLf) {
  lfBecomesCrLf = true;
  struct Case {
    const char* setting;
    bool intact;
  };
  const Case cases[] = {{"", false}, {"0", false}, {"1", true}, {"yes", true}, {"ON", true}};
  const std::string content = Noise(200000, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TARVEX_ZMODEM_ESCAPE='") + c.setting + "'");
    fs::remove_all(receiveDir);
    fs::create_directories(receiveDir);
    escapeSetting = c.setting;
    patienceSeconds = c.intact ? 0 : 10;
    Outcome outcome = Transfer({"sz", Offer("FILE.BIN", content)}, {"rz", "-y"});
    if (c.intact) {
      EXPECT_EQ(outcome.adapter, 0) << outcome.messages;
      EXPECT_TRUE(ReadAll(receiveDir + "/FILE.BIN") == content) << "received file differs";
    } else {
      EXPECT_NE(outcome.adapter, 0);
      EXPECT_FALSE(ReadAll(receiveDir + "/FILE.BIN") == content);
    }
  }
  patienceSeconds = 0;
  // The same setting on a clean line costs bytes but changes nothing else.
  lfBecomesCrLf = false;
  escapeSetting = "";
  fs::remove_all(receiveDir);
  fs::create_directories(receiveDir);
  ASSERT_EQ(Transfer({"sz", Offer("FILE.BIN", content)}, {"rz", "-y"}).adapter, 0);
  const std::size_t plain = bytesSent;
  escapeSetting = "1";
  fs::remove_all(receiveDir);
  fs::create_directories(receiveDir);
  ASSERT_EQ(Transfer({"sz", Offer("FILE.BIN", content)}, {"rz", "-y"}).adapter, 0);
  EXPECT_TRUE(ReadAll(receiveDir + "/FILE.BIN") == content);
  EXPECT_GT(bytesSent, plain + plain / 10) << "plain " << plain << ", escaped " << bytesSent;
}

TEST_F(GszTest, AFileNameWithBlanksAndQuotesIsSentUnderThatName) {
  const std::string name = "my 'odd' \"name\"; $(x).bin";
  const std::string content = Noise(2000, 7);
  Outcome outcome = Transfer({"sz", Offer(name, content)}, {"rz", "-y"});
  EXPECT_EQ(outcome.adapter, 0) << outcome.messages;
  EXPECT_TRUE(ReadAll(receiveDir + "/" + name) == content);
}

TEST_F(GszTest, AFileTheZmodemReceiverSkipsIsAFailure) {
  const std::string content = Noise(3000, 3);
  WriteAll(receiveDir + "/FILE.BIN", "already here");
  Outcome outcome = Transfer({"sz", Offer("FILE.BIN", content)}, {"rz"});
  EXPECT_EQ(outcome.adapter, 1);
  // lrzsz's own message still reaches the screen.
  EXPECT_NE(outcome.messages.find("skipped"), std::string::npos) << outcome.messages;
  EXPECT_EQ(ReadAll(receiveDir + "/FILE.BIN"), "already here");
}

TEST_F(GszTest, ATransferTheCallerCancelsIsAFailure) {
  struct Case {
    const char* command;
    std::vector<std::string> receiver;
  };
  const Case cases[] = {
      {"sz", {"rz", "-y"}}, {"sb", {"rb", "-y"}}, {"sx", {"rx", "FILE.BIN"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Outcome outcome = Transfer({c.command, Offer("FILE.BIN", Noise(4000000, 4))}, c.receiver,
                               true, "", 20000);
    EXPECT_EQ(outcome.adapter, 1) << outcome.messages;
  }
}

TEST_F(GszTest, CommandsItCannotCarryOutEndWithOne) {
  const std::string file = Offer("FILE.BIN", "x");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool withLine;
    const char* message;
  };
  const Case cases[] = {
      {"missing file", {"sz", sendDir + "/NOTHERE.ZIP"}, true, "cannot read"},
      {"a directory", {"sz", sendDir}, true, "cannot read"},
      {"unknown command", {"sq", file}, true, "unknown command"},
      {"no command", {"ha", "both"}, true, "no command"},
      {"no file", {"ha", "both", "sz"}, true, "nothing to send"},
      {"two files for Xmodem", {"sx", file, file}, true, "one file"},
      {"no caller's line", {"sz", file}, false, "no caller's line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = Transfer(c.arguments, {"true"}, c.withLine);
    EXPECT_EQ(outcome.adapter, 1);
    EXPECT_NE(outcome.messages.find(c.message), std::string::npos) << outcome.messages;
  }
}

TEST_F(GszTest, LrzszProgramsNamedWithAnLAreFoundToo) {
  const std::string bin = directory + "/bin";
  fs::create_directories(bin);
  for (const char* tool : {"basename", "sh", "setpriv", "tee", "tr", "grep"}) {
    const std::string found = std::string("/usr/bin/") + tool;
    fs::create_symlink(fs::exists(found) ? found : std::string("/bin/") + tool, bin + "/" + tool);
  }
  fs::create_symlink("/usr/bin/sz", bin + "/lsz");
  const std::string content = Noise(4000, 5);
  Outcome outcome = Transfer({"sz", Offer("FILE.BIN", content)}, {"rz", "-y"}, true, bin);
  EXPECT_EQ(outcome.adapter, 0) << outcome.messages;
  EXPECT_TRUE(ReadAll(receiveDir + "/FILE.BIN") == content);
  // Without lrzsz, or without what keeps it from outliving the adapter, the transfer fails
  // with a word for the sysop.
  fs::remove(bin + "/setpriv");
  outcome = Transfer({"sz", Offer("FILE.BIN", content)}, {"true"}, true, bin);
  EXPECT_EQ(outcome.adapter, 1);
  EXPECT_NE(outcome.messages.find("install util-linux"), std::string::npos) << outcome.messages;
  fs::remove(bin + "/lsz");
  outcome = Transfer({"sz", Offer("FILE.BIN", content)}, {"true"}, true, bin);
  EXPECT_EQ(outcome.adapter, 1);
  EXPECT_NE(outcome.messages.find("install lrzsz"), std::string::npos) << outcome.messages;
}

TEST_F(GszTest, DszExeIsTheSameExecutableScript) {
  const std::string dsz = std::string(TARVEX_SOURCE_DIR) + "/contrib/DSZ.EXE";
  EXPECT_EQ(ReadAll(dsz), ReadAll(kGsz));
  for (const std::string& script : {kGsz, dsz}) {
    struct stat info {};
    ASSERT_EQ(stat(script.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR) << script;
    EXPECT_EQ(ReadAll(script).rfind("#!/bin/bash\n", 0), 0u);
  }
}

// The lines appended to DSZLOG, split into their fields.
std::vector<std::vector<std::string>> LogFields(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    lines.push_back(fields);
  }
  return lines;
}

// Each file of a run gets one DSZLOG line: code letter, bytes, rate, "bps", cps, "cps", errors,
// "errors", flow stops, block size, the file as named, -1.
TEST_F(GszTest, EveryFileGetsItsLineInDszlog) {
  withLog = true;
  struct Case {
    const char* name;
    std::vector<std::string> command;  // the files are appended
    std::vector<std::string> receiver;
    std::vector<std::size_t> sizes;
    bool secondAlreadyThere;  // the receiver skips the second file (rz -p)
    bool secondMissing;
    std::size_t cancelAfter;
    int adapter;
    std::string codes;  // one letter per file
  };
  const Case cases[] = {
      {"Zmodem batch", {"sz"}, {"rz", "-y"}, {3000, 70001, 5}, false, false, 0, 0, "ZZZ"},
      {"Ymodem batch", {"ha", "both", "sb"}, {"rb", "-y"}, {3000, 1000}, false, false, 0, 0, "YY"},
      {"Xmodem", {"ha", "both", "sx"}, {"rx", "F0.BIN"}, {1280}, false, false, 0, 0, "X"},
      {"skipped by the receiver", {"sz"}, {"rz", "-p"}, {3000, 4000, 5000}, true, false, 0, 1,
       "ZEZ"},
      {"missing from the disk", {"sz"}, {"rz", "-y"}, {3000, 4000, 5000}, false, true, 0, 1,
       "ZEZ"},
      {"cancelled by the caller", {"sz"}, {"rz", "-y"}, {4000000, 3000}, false, false, 30000, 1,
       "EE"},
      {"an unknown command", {"sq"}, {"true"}, {10, 10}, false, false, 0, 1, "EE"},
  };
  unsigned seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(receiveDir);
    fs::create_directories(receiveDir);
    fs::remove(LogPath());
    std::vector<std::string> arguments = c.command;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      names.push_back("F" + std::to_string(i) + ".BIN");
      arguments.push_back(Offer(names.back(), Noise(c.sizes[i], seed++)));
    }
    if (c.secondAlreadyThere) WriteAll(receiveDir + "/" + names[1], "here");
    if (c.secondMissing) fs::remove(arguments[arguments.size() - c.sizes.size() + 1]);
    Outcome outcome = Transfer(arguments, c.receiver, true, "", c.cancelAfter);
    EXPECT_EQ(outcome.adapter, c.adapter) << outcome.messages;
    const auto lines = LogFields(ReadAll(LogPath()));
    ASSERT_EQ(lines.size(), c.sizes.size()) << ReadAll(LogPath());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::vector<std::string>& f = lines[i];
      ASSERT_EQ(f.size(), 12u) << ReadAll(LogPath());
      EXPECT_EQ(f[0], std::string(1, c.codes[i]));
      const std::size_t bytes = std::stoul(f[1]);
      if (c.codes[i] == 'E') EXPECT_EQ(bytes, 0u);
      else EXPECT_TRUE(bytes >= c.sizes[i] && bytes < c.sizes[i] + 1024) << bytes;
      EXPECT_EQ(std::stoul(f[2]), 10 * std::stoul(f[4]));
      EXPECT_EQ(f[3], "bps");
      EXPECT_EQ(f[5], "cps");
      EXPECT_EQ(f[6], "0");
      EXPECT_EQ(f[7], "errors");
      EXPECT_EQ(f[8], "0");
      EXPECT_EQ(f[9], c.command.back() == "sx" ? "128" : "1024");
      EXPECT_EQ(f[10], arguments[arguments.size() - c.sizes.size() + i]);
      EXPECT_EQ(f[11], "-1");
    }
    // A file sent is on the receiver's side as it was.
    if (c.codes[0] != 'E' && c.command.back() != "sx")
      EXPECT_EQ(ReadAll(receiveDir + "/" + names[0]).size(), c.sizes[0]);
  }
}

// DSZ appends to a log the BBS may keep for many runs; nothing is written where DSZLOG is unset.
TEST_F(GszTest, DszlogIsAppendedToAndNotWrittenWhenUnset) {
  WriteAll(LogPath(), "Z 1 earlier -1\n");
  withLog = true;
  ASSERT_EQ(Transfer({"sz", Offer("A.BIN", Noise(100, 1))}, {"rz", "-y"}).adapter, 0);
  const auto lines = LogFields(ReadAll(LogPath()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][2], "earlier");
  EXPECT_EQ(lines[1][0], "Z");
  withLog = false;
  fs::remove(LogPath());
  ASSERT_EQ(Transfer({"sz", Offer("A.BIN", Noise(100, 1))}, {"rz", "-y"}).adapter, 0);
  EXPECT_FALSE(fs::exists(LogPath()));
}

}  // namespace
}  // namespace tarvex
