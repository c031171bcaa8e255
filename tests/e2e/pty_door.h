#pragma once
// Pieces the end-to-end tests share: pseudo-terminals the test holds the master side of, the
// files a door run needs, terminal settings compared field by field, and the door process that
// is always ended when a test ends. Header only: the build compiles just the *_test.cpp files
// of this folder.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace tarvex::e2e {

using Clock = std::chrono::steady_clock;

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// TARVEX.CFG for a board of the type whose drop files lie in the directory; a caller level 1000
// is the sysop.
inline std::string BoardConfig(const std::string& bbsType, const std::string& directory) {
  return bbsType + "\r\n" + directory +
         "\r\nTest BBS\r\nTest Sysop\r\n0\r\n1000\r\nDSZ.EXE\r\nNO\r\n";
}

inline std::string GapConfig(const std::string& directory) { return BoardConfig("GAP", directory); }

inline std::string Door32Config(const std::string& directory) {
  return BoardConfig("DOOR32", directory);
}

// DOOR32.SYS of John Caller as the BBS writes it: comm type, handle, speed; level 10, 45
// minutes, ANSI, node 1; LF line ends.
inline std::string Door32Sys(const std::string& commType, const std::string& handle,
                             const std::string& speed) {
  return commType + "\n" + handle + "\n" + speed +
         "\nTest BBS 1.0\n7\nJohn Caller\nJC\n10\n45\n1\n1\n";
}

// DOOR.SYS of JOHN CALLER, 45 minutes, on the given port line and speed; at level 1000 he is
// the sysop.
inline std::string DoorSys(const std::string& port, int speed, bool ansi, int level = 10) {
  std::vector<std::string> lines(20, "0");
  lines[0] = port;
  lines[1] = std::to_string(speed);
  lines[9] = "JOHN CALLER";
  lines[14] = std::to_string(level);
  lines[18] = "45";
  lines[19] = ansi ? "GR" : "NG";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The settings a BBS or a sysop's terminal emulator leaves on a pty: line editing, echo, signal
// keys and CR/LF translation.
inline void MakeCooked(int fd) {
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  t.c_iflag |= ICRNL | IXON | BRKINT;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ISIG | IEXTEN;
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS8 | CREAD | HUPCL;
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

// The settings of a tty now against the ones it should have, with what differs.
inline ::testing::AssertionResult SettingsAre(int fd, const termios& want) {
  termios now{};
  if (tcgetattr(fd, &now) != 0) return ::testing::AssertionFailure() << "tcgetattr failed";
  if (SameSettings(now, want)) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << std::hex << "settings changed: iflag " << want.c_iflag << " -> " << now.c_iflag
          << ", oflag " << want.c_oflag << " -> " << now.c_oflag << ", lflag " << want.c_lflag
          << " -> " << now.c_lflag << ", cflag " << want.c_cflag << " -> " << now.c_cflag << ", cc";
  for (std::size_t i = 0; i < sizeof want.c_cc; ++i)
    if (want.c_cc[i] != now.c_cc[i])
      failure << " [" << i << "] " << int(want.c_cc[i]) << " -> " << int(now.c_cc[i]);
  failure << std::dec << ", speed " << cfgetospeed(&want) << " -> " << cfgetospeed(&now);
  return failure;
}

// A pseudo-terminal: the door gets the slave, the test plays the other end on the master and
// keeps the slave open to look at its settings.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string slaveName;
  std::string received;      // everything the door sent, as it came
  std::size_t readFrom = 0;  // where the next expectation on `received` starts looking

  Pty() = default;
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    CloseMaster();
    if (slave >= 0) close(slave);
  }

  // Opens the pair; a size makes it a terminal window of that many rows and columns.
  bool Open(int rows = 0, int columns = 0) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    char name[256];
    if (openpty(&master, &slave, name, nullptr, rows > 0 ? &size : nullptr) != 0) return false;
    slaveName = name;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    return true;
  }

  // The caller hangs up (or the sysop's window goes).
  void CloseMaster() {
    if (master >= 0) close(master);
    master = -1;
  }

  // Takes in whatever is waiting on the master.
  void Drain() {
    if (master < 0) return;
    char buffer[4096];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0)
      received.append(buffer, std::size_t(got));
  }

  ::testing::AssertionResult Send(const std::string& bytes) {
    if (master < 0) return ::testing::AssertionFailure() << "the master is closed";
    if (write(master, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
      return ::testing::AssertionFailure() << "could not send " << bytes.size() << " bytes";
    return ::testing::AssertionSuccess();
  }

  // The text came after the last expectation.
  bool Holds(const std::string& text) const {
    return received.find(text, readFrom) != std::string::npos;
  }

  // Moves the expectation mark past the text (which Holds found).
  void Consume(const std::string& text) { readFrom = received.find(text, readFrom) + text.size(); }
};

// Reads every open master until done() or the time is up (then false). All are read, so that a
// door writing to one side never stalls on a full pty while the test waits on the other.
inline bool PumpUntil(std::initializer_list<Pty*> ptys, int milliseconds,
                      const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    for (Pty* pty : ptys) pty->Drain();
    if (done && done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    std::vector<pollfd> waits;
    for (Pty* pty : ptys)
      if (pty->master >= 0) waits.push_back(pollfd{pty->master, POLLIN, 0});
    if (waits.empty()) {
      usleep(useconds_t(std::min<long long>(left, 20) * 1000));
      continue;
    }
    if (poll(waits.data(), waits.size(), int(std::min<long long>(left, 100))) < 0 && errno != EINTR)
      return false;
  }
}

// A started program, killed and reaped when the test ends whatever happened.
struct ChildProcess {
  pid_t pid = -1;

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  bool Running() {
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return true;
    pid = -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return false;
  }

  // The exit code (a signal n gives 1000 + n) once the program has ended, reading the ptys
  // meanwhile; -1 when it did not end in time.
  int ExitCode(std::initializer_list<Pty*> ptys, int milliseconds) {
    if (pid > 0 && !PumpUntil(ptys, milliseconds, [this] { return !Running(); })) return -1;
    for (Pty* pty : ptys) pty->Drain();
    return exitCode;
  }

  int exitCode = -1;
};

// One TARVEX10 run in a temporary directory with TARVEX.CFG and DOOR.SYS (COM1, 38400 bit/s,
// security level 10, ANSI). The door's line is the slave of a pty; the test is the caller on
// the master side.
class PtyDoorTest : public ::testing::Test {
 protected:
  std::string directory;
  int master = -1;
  int slave = -1;
  std::string slaveName;
  pid_t pid = -1;
  std::string received;      // everything the door sent, as it came
  std::size_t readFrom = 0;  // where the next Expect starts looking
  bool parentIgnoresChildren = false;  // the door starts with SIGCHLD ignored, as some BBSes pass it
  bool lineIsControllingTerminal = false;  // with a stdio line: the pty is the door's terminal too
  int inheritedLineFd = -1;  // when set: the line is this inherited descriptor (fd:N), not a path

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    WriteText(directory + "/TARVEX.CFG", GapConfig(directory));
    WriteText(directory + "/DOOR.SYS", DoorSys("COM1:", 38400, true));
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    slaveName = name;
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
    std::filesystem::remove_all(directory, ignored);
  }

  // The door's line is the slave by its device path, or with onStdio the door's own standard
  // input and output. A path that is not empty becomes the door's PATH; the environment's
  // "NAME=value" entries are set for the door.
  void StartDoor(bool onStdio, const std::string& path = "",
                 const std::vector<std::string>& environment = {}) {
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
    const std::string config = directory + "/TARVEX.CFG";
    const std::string log = directory + "/door.log";
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setsid();  // no controlling terminal: the door notices the hang-up by itself
      if (onStdio && lineIsControllingTerminal && ioctl(slave, TIOCSCTTY, 0) != 0) _exit(121);
      if (chdir(directory.c_str()) != 0) _exit(120);
      int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int nullFd = open("/dev/null", O_RDWR);
      if (!path.empty()) setenv("PATH", path.c_str(), 1);
      unsetenv("TARVEX_CHARSET");
      for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
      }
      if (parentIgnoresChildren) signal(SIGCHLD, SIG_IGN);
      if (onStdio) {
        setenv("TARVEX_COM1", "stdio", 1);
        dup2(slave, 0);
        dup2(slave, 1);
      } else {
        setenv("TARVEX_COM1", slaveName.c_str(), 1);
        dup2(nullFd, 0);
        dup2(logFd, 1);
      }
      dup2(logFd, 2);
      if (inheritedLineFd >= 0) {
        setenv("TARVEX_COM1", ("fd:" + std::to_string(inheritedLineFd)).c_str(), 1);
        dup2(slave, inheritedLineFd);
      }
      for (int fd = 3; fd < 64; ++fd)
        if (fd != inheritedLineFd) close(fd);
      execl(program.c_str(), "TARVEX10", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Reads what the door sent for at most milliseconds; false when the time was up.
  bool ReadFor(int milliseconds, const std::string& until = "") {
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

  // Waits until the door has sent the text (after what the last Expect found).
  ::testing::AssertionResult Expect(const std::string& text, int milliseconds = 5000) {
    if (!ReadFor(milliseconds, text)) {
      return ::testing::AssertionFailure()
             << "the door did not send \"" << text << "\"; it sent " << received.size()
             << " bytes; log: " << ReadText(directory + "/door.log");
    }
    readFrom = received.find(text, readFrom) + text.size();
    return ::testing::AssertionSuccess();
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // The door's exit code, or -1 when it did not end in time (it is then killed).
  int ExitCode(int milliseconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      if (master >= 0) ReadFor(20);
      else usleep(20 * 1000);
    }
    return -1;
  }
};

// The processes whose parent is this test, once the ended ones are reaped. With the test made
// a subreaper (PR_SET_CHILD_SUBREAPER), orphans of a door come here.
inline std::vector<pid_t> ChildrenOfTheTest() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;  // not a process
    // A process may end between the listing and the read: its stat then reads as nothing.
    std::string stat;
    const int fd = open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY);
    if (fd >= 0) {
      char buffer[512];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) stat.assign(buffer, std::size_t(got));
      ::close(fd);
    }
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
        parent == getpid())
      children.push_back(pid_t(std::atoi(entry->d_name)));
  }
  closedir(proc);
  return children;
}

struct SessionProcess {
  pid_t pid;
  std::string name;
};

// The live processes of a session (a zombie has ended): the door is its leader, and everything
// it starts, and what they start, stays in it wherever it is reparented.
inline std::vector<SessionProcess> ProcessesOfSession(pid_t session) {
  std::vector<SessionProcess> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const std::string stat = ReadText(std::string("/proc/") + entry->d_name + "/stat");
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;  // ended meanwhile
    char state = 0;
    int parent = 0, group = 0, sid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &state, &parent, &group, &sid) == 4 &&
        sid == session && state != 'Z')
      found.push_back({pid_t(std::atoi(entry->d_name)), stat.substr(open + 1, close - open - 1)});
  }
  closedir(proc);
  return found;
}

// Ends every live process of the session, so that nothing of a door that failed a test
// outlives it.
inline void KillSession(pid_t session) {
  for (const SessionProcess& process : ProcessesOfSession(session)) kill(process.pid, SIGKILL);
}

// What still runs in the session once it has emptied or the time is up.
inline std::vector<SessionProcess> LeftInSession(pid_t session, int milliseconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<SessionProcess> left = ProcessesOfSession(session);
  while (!left.empty() && Clock::now() < deadline) {
    usleep(10 * 1000);
    left = ProcessesOfSession(session);
  }
  return left;
}

inline std::string Names(const std::vector<SessionProcess>& processes) {
  std::string names;
  for (const SessionProcess& process : processes)
    names += " " + process.name + "(" + std::to_string(process.pid) + ")";
  return names;
}

// The environment for a door: this one without the variables that would change the door's
// terminal or line, and with the given ones added.
inline std::vector<std::string> DoorEnvironment(const std::vector<std::string>& added) {
  static const char* const kDropped[] = {"TERM=",    "LANG=",   "LC_",      "ESCDELAY=", "LINES=",
                                         "COLUMNS=", "TARVEX_", "COMSPEC=", "TERMINFO",  "NCURSES"};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    bool dropped = false;
    for (const char* prefix : kDropped)
      dropped = dropped || std::strncmp(*entry, prefix, std::strlen(prefix)) == 0;
    if (!dropped) environment.push_back(*entry);
  }
  environment.insert(environment.end(), added.begin(), added.end());
  return environment;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In a child just forked: a session of its own whose controlling terminal, standard input and
// output are the sysop's pty slave, in the directory, with standard error to the log. A terminal
// or directory it cannot take ends the child with 121 or 120.
inline void TakeSysopTerminal(int slave, const std::string& directory, const std::string& log) {
  setsid();
  if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(121);
  if (chdir(directory.c_str()) != 0) _exit(120);
  int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(logFd, 2);
}

}  // namespace tarvex::e2e
