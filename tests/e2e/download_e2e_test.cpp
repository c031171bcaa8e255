// The built TARVEX10 sending files to a caller: the door has a pseudo-terminal as its COM1,
// contrib/ is on its PATH (GSZ.EXE and DSZ.EXE over lrzsz), and the test is the caller on the
// master side: it types the keys and runs lrzsz's receiver for each transfer. The receiver
// talks through a socket that the test relays to the master; a receiver on the master itself
// would flush the door's side of the pty along with its own (a pty has one buffer pair), which
// loses the last acknowledgement of an Xmodem transfer.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "door/title_screen.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i < 256 ? i : random() & 0xFF);
  return bytes;
}

struct CatalogueFile {
  std::string name;
  std::string content;
};

pid_t StartReceiver(const std::vector<std::string>& argv, const std::string& directory,
                    int socket) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(120);
    dup2(socket, 0);
    dup2(socket, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (int fd = 3; fd < 64; ++fd) close(fd);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
  }
  return pid;
}

class DownloadOnPty : public ::testing::Test {
 protected:
  std::string directory;
  std::string receiveDir;
  int master = -1;
  int slave = -1;
  std::string slaveName;
  pid_t pid = -1;
  std::string received;   // everything the door sent outside transfers
  std::size_t readFrom = 0;
  std::string transcript;  // everything the door sent while a transfer ran

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-dl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    receiveDir = directory + "/receive";
    fs::create_directories(receiveDir);
    fs::create_directories(directory + "/files");
    WriteText(directory + "/TARVEX.CFG", "GAP\r\n" + directory +
                                             "\r\nTest BBS\r\nTest Sysop\r\n0\r\n1000\r\n"
                                             "DSZ.EXE\r\nNO\r\n");
    std::vector<std::string> lines(20, "0");
    lines[0] = "COM1:";
    lines[1] = "38400";
    lines[9] = "JOHN CALLER";
    lines[14] = "10";
    lines[18] = "45";
    lines[19] = "GR";
    std::string doorSys;
    for (const std::string& line : lines) doorSys += line + "\r\n";
    WriteText(directory + "/DOOR.SYS", doorSys);
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    slaveName = ttyname(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }

  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  // TARVEX.DAT: the placeholder, then one record per file, path "files/NAME".
  void WriteCatalogue(const std::vector<CatalogueFile>& files) {
    std::string data(kRecordSize, '\0');
    int number = 1;
    for (const CatalogueFile& file : files) {
      WriteText(directory + "/files/" + file.name, file.content);
      FileRecord record;
      record.recordNumber = number++;
      record.path = "files/" + file.name;
      record.name = file.name;
      record.size = std::to_string(file.content.size());
      record.date = "03/07/94";
      record.description[0] = "The file " + file.name;
      RecordBytes bytes = EncodeRecord(record);
      data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    WriteText(directory + "/TARVEX.DAT", data);
  }

  std::vector<int> Downloads() const {
    const std::string data = ReadText(directory + "/TARVEX.DAT");
    std::vector<int> counts;
    for (std::size_t at = kRecordSize; at + kRecordSize <= data.size(); at += kRecordSize) {
      RecordBytes bytes;
      std::copy_n(data.begin() + std::ptrdiff_t(at), kRecordSize, bytes.begin());
      counts.push_back(DecodeRecord(bytes).downloads);
    }
    return counts;
  }

  void Start() {
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
    const std::string config = directory + "/TARVEX.CFG";
    const std::string log = directory + "/door.log";
    const std::string path = std::string(TARVEX_SOURCE_DIR) + "/contrib:" +
                             (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setsid();
      if (chdir(directory.c_str()) != 0) _exit(120);
      int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int nullFd = open("/dev/null", O_RDWR);
      setenv("TARVEX_COM1", slaveName.c_str(), 1);
      setenv("PATH", path.c_str(), 1);
      dup2(nullFd, 0);
      dup2(logFd, 1);
      dup2(logFd, 2);
      for (int fd = 3; fd < 64; ++fd) close(fd);
      execl(program.c_str(), "TARVEX10", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  bool ReadFor(int milliseconds, const std::string& until) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
      if (!until.empty() && received.find(until, readFrom) != std::string::npos) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) received.append(buffer, std::size_t(got));
      }
    }
  }

  ::testing::AssertionResult Expect(const std::string& text, int milliseconds = 5000) {
    if (!ReadFor(milliseconds, text)) {
      return ::testing::AssertionFailure()
             << "the door did not send \"" << text << "\"; log: " << ReadText(directory + "/door.log");
    }
    readFrom = received.find(text, readFrom) + text.size();
    return ::testing::AssertionSuccess();
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // Plays the caller's side of the transfers: receivers (one argv per transfer, run one after
  // the other in the receive directory) get the door's bytes until the door sends doneText
  // after the transfers. With cancelAfter, the caller gives up once that many bytes came: the
  // receiver ends and the terminal sends the Zmodem cancel (Ctrl-X ten times).
  ::testing::AssertionResult Receive(const std::vector<std::vector<std::string>>& receivers,
                                     const std::string& doneText, std::size_t cancelAfter = 0) {
    std::string pending = received.substr(readFrom);  // the transfer may have begun already
    received.resize(readFrom);
    std::size_t next = 0;
    pid_t receiver = -1;
    int socket = -1;
    std::size_t relayed = 0;
    bool cancelled = false;
    // The caller starts each next receiver a moment after the last one ended; what the door
    // sends meanwhile is the rest of the last transfer, not the next one's.
    auto nextStart = Clock::now();
    auto deadline = Clock::now() + std::chrono::seconds(60);
    auto stopReceiver = [&] {
      if (receiver > 0) {
        kill(receiver, SIGKILL);
        waitpid(receiver, nullptr, 0);
      }
      if (socket >= 0) close(socket);
      receiver = -1;
      socket = -1;
    };
    for (;;) {
      if (transcript.find(doneText) != std::string::npos) break;
      if (Clock::now() > deadline) {
        stopReceiver();
        return ::testing::AssertionFailure() << "transfers did not end; log: "
                                             << ReadText(directory + "/door.log");
      }
      // After a cancel the next receiver waits for the door's verdict on the cancelled file, so
      // that the rest of that transfer does not reach it.
      const std::size_t failure = transcript.find("Download Failure");
      if (receiver < 0 && next < receivers.size() && Clock::now() >= nextStart &&
          (!cancelled || failure != std::string::npos)) {
        if (cancelled) pending = transcript.substr(failure + 16);
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
          return ::testing::AssertionFailure() << "socketpair";
        receiver = StartReceiver(receivers[next++], receiveDir, pair[1]);
        close(pair[1]);
        socket = pair[0];
        if (!pending.empty()) send(socket, pending.data(), pending.size(), MSG_NOSIGNAL);
        pending.clear();
      }
      pollfd fds[2] = {{master, POLLIN, 0}, {socket, POLLIN, 0}};
      poll(fds, 2, 20);
      char buffer[65536];
      if (fds[0].revents & POLLIN) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
          transcript.append(buffer, std::size_t(got));
          relayed += std::size_t(got);
          if (cancelAfter && !cancelled && relayed > cancelAfter) {
            stopReceiver();
            cancelled = true;
            Send("\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b");
          }
          if (socket >= 0) send(socket, buffer, std::size_t(got), MSG_NOSIGNAL);
          else if (Clock::now() >= nextStart) pending.append(buffer, std::size_t(got));
        }
      }
      if (socket >= 0 && fds[1].revents) {
        ssize_t got = read(socket, buffer, sizeof buffer);
        if (got > 0) Send(std::string(buffer, std::size_t(got)));
      }
      int status = 0;
      if (receiver > 0 && waitpid(receiver, &status, WNOHANG) == receiver) {
        // Its last words (the final ACK) still belong to the door.
        ssize_t got;
        while ((got = read(socket, buffer, sizeof buffer)) > 0)
          Send(std::string(buffer, std::size_t(got)));
        receiver = -1;
        close(socket);
        socket = -1;
        nextStart = Clock::now() + std::chrono::milliseconds(500);
      }
    }
    stopReceiver();
    // What came after the transfers is the door's screen again.
    const std::size_t at = transcript.find(doneText);
    received += transcript.substr(at);
    return ::testing::AssertionSuccess();
  }

  int ExitCode(int milliseconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      ReadFor(20, "");
    }
    return -1;
  }

  void ToTheMenu() {
    Start();
    std::string title;
    for (const std::string& text : AnsiTitleTexts()) title += text;
    ASSERT_TRUE(Expect(title, 10000));
    Send("x");
    ASSERT_TRUE(Expect("Quit To BBS"));
  }

  // From the title to the list page with rows 1 and 2 marked, and on to the protocol menu.
  void MarkTwoFiles() {
    ToTheMenu();
    if (HasFatalFailure()) return;
    Send("V");
    ASSERT_TRUE(Expect("ontinue "));
    for (char row : {'1', '2'}) {
      Send("M");
      ASSERT_TRUE(Expect("File Number : "));
      Send(std::string(1, row));
      ASSERT_TRUE(Expect(std::string("Mark file ") + row));
      ASSERT_TRUE(Expect("ontinue "));
    }
    Send("D");
    ASSERT_TRUE(Expect("Select Protocol :"));
  }

  void QuitFromList() {
    Send("S");
    ASSERT_TRUE(Expect("Quit To BBS"));
    Send("Q");
    EXPECT_EQ(ExitCode(5000), 0);
  }
};

struct ProtocolCase {
  char key;
  const char* announcement;
  // The receiver for each file: Zmodem and Ymodem name the file themselves, Xmodem is told.
  std::vector<std::vector<std::string>> receivers;
};

void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.announcement; }

class DownloadEachProtocol : public DownloadOnPty,
                             public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(DownloadEachProtocol, TwoMarkedFilesArriveIntactAndAreCounted) {
  const ProtocolCase& c = GetParam();
  // Xmodem pads the last block to 128 bytes: its files fill whole blocks.
  const std::vector<CatalogueFile> files = {
      {"ONE.BIN", Noise(c.key == 'X' ? 128 * 80 : 12345, 1)},
      {"TWO.BIN", Noise(c.key == 'X' ? 128 * 300 : 54321, 2)},
      {"THREE.BIN", Noise(100, 3)},
  };
  WriteCatalogue(files);
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send(std::string(1, c.key));
  ASSERT_TRUE(Expect(c.announcement));
  if (c.key != 'Z') {
    ASSERT_TRUE(Expect("download now"));
  }
  ASSERT_TRUE(Receive(c.receivers, "ontinue "));
  EXPECT_EQ(transcript.find("Download Failure"), std::string::npos);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(ReadText(receiveDir + "/" + files[i].name) == files[i].content)
        << files[i].name << " did not arrive intact";
  }
  EXPECT_FALSE(fs::exists(receiveDir + "/THREE.BIN"));
  EXPECT_EQ(Downloads(), (std::vector<int>{1, 1, 0}));
  EXPECT_FALSE(fs::exists(directory + "/FILES.DL"));
  QuitFromList();
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, DownloadEachProtocol,
    ::testing::Values(ProtocolCase{'Z', "Zmodem", {{"rz", "-y"}, {"rz", "-y"}}},
                      ProtocolCase{'X', "Xmodem", {{"rx", "ONE.BIN"}, {"rx", "TWO.BIN"}}},
                      ProtocolCase{'Y', "Ymodem", {{"rb", "-y"}, {"rb", "-y"}}}),
    [](const ::testing::TestParamInfo<ProtocolCase>& info) {
      return std::string(info.param.announcement);
    });

TEST_F(DownloadOnPty, ATransferTheCallerCancelsShowsDownloadFailureAndCountsNothing) {
  WriteCatalogue({{"BIG.BIN", Noise(4000000, 4)}, {"SMALL.BIN", Noise(500, 5)}});
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Receive({{"rz", "-y"}, {"rz", "-y"}}, "ontinue ", 30000));
  EXPECT_NE(transcript.find("Download Failure"), std::string::npos);
  EXPECT_NE(ReadText(receiveDir + "/BIG.BIN").size(), 4000000u);
  // The next file goes on as usual.
  EXPECT_EQ(ReadText(receiveDir + "/SMALL.BIN"), Noise(500, 5));
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(fs::exists(directory + "/FILES.DL"));
  QuitFromList();
}

TEST_F(DownloadOnPty, TheAllFilesListArrivesThroughTheConfiguredProgram) {
  WriteCatalogue({{"A.ZIP", Noise(1234, 6)}});
  ToTheMenu();
  if (HasFatalFailure()) return;
  Send("F");
  ASSERT_TRUE(Expect("Protocol "));
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Receive({{"rz", "-y"}}, "Quit To BBS"));
  EXPECT_EQ(ReadText(receiveDir + "/TARVEX.TXT"),
            "File Name        Size          Date \r\n"
            "\r\n"
            "A.ZIP           1,234      03/07/94 The file A.ZIP\r\n");
  EXPECT_FALSE(fs::exists(directory + "/TARVEX.TXT"));
  EXPECT_EQ(Downloads(), (std::vector<int>{0}));
  Send("Q");
  EXPECT_EQ(ExitCode(5000), 0);
}

}  // namespace
}  // namespace tarvex
