// The Debian package as a sysop gets it: what it holds and what lintian says of it, then the
// programs and adapters run from a root the package is unpacked into (dpkg-deb -x), not from
// the build. scripts/package makes the package; scripts/test runs this after it. TARVEX_PACKAGE
// names another .deb than build/tarvex_VERSION_ARCH.deb.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_door.h"
#include "e2e/xterm_screen.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using namespace e2e;

struct Outcome {
  int code = -1;  // the exit code; 1000 + n for a signal n
  std::string out;
  std::string err;
};

// Runs the program (found along PATH) in the folder with standard input from /dev/null and
// reads both outputs to their end.
Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& folder = ".") {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  std::vector<std::string> words = arguments;
  std::vector<char*> argv = Pointers(words);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Outcome run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  for (int open = 2; open > 0;) {
    poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, std::size_t(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return run;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(" \n") + 1);
  return text;
}

std::string PackagePath() {
  if (const char* named = std::getenv("TARVEX_PACKAGE")) return named;
  const std::string architecture = Trimmed(RunProgram({"dpkg", "--print-architecture"}).out);
  return std::string(TARVEX_BINARY_DIR) + "/tarvex_" + TARVEX_VERSION + "_" + architecture +
         ".deb";
}

class InstalledPackage : public ::testing::Test {
 protected:
  static inline std::string package;
  static inline std::string root;  // where the package is unpacked: root + "/usr/bin/TARVEX10"
  std::string directory;           // this test's own folder

  static void SetUpTestSuite() {
    package = PackagePath();
    char pattern[] = "/tmp/tarvex-package-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    root = pattern;
    const Outcome unpacked = RunProgram({"dpkg-deb", "-x", package, root});
    if (unpacked.code != 0) {
      std::fprintf(stderr, "dpkg-deb -x %s failed: %s", package.c_str(), unpacked.err.c_str());
      fs::remove_all(root);
      root.clear();
    }
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }

  void SetUp() override {
    ASSERT_FALSE(root.empty()) << "the package " << package << " could not be unpacked";
    char pattern[] = "/tmp/tarvex-package-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  std::string Field(const std::string& name) {
    return Trimmed(RunProgram({"dpkg-deb", "--field", package, name}).out);
  }
};

TEST_F(InstalledPackage, HoldsExactlyTheProgramsAdaptersManualPagesAndDocuments) {
  const Outcome contents = RunProgram({"dpkg-deb", "--contents", package});
  ASSERT_EQ(contents.code, 0) << contents.err;
  // Mode, owner and path (with a link's target) of every entry; sizes and times left out.
  std::set<std::string> entries;
  std::istringstream lines(contents.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time;
    words >> mode >> owner >> size >> date >> time;
    std::string path;
    std::getline(words >> std::ws, path);
    entries.insert(mode + " " + owner + " " + path);
  }
  const std::set<std::string> expected = {
      "drwxr-xr-x root/root ./usr/",
      "drwxr-xr-x root/root ./usr/bin/",
      "-rwxr-xr-x root/root ./usr/bin/TARVEX10",
      "-rwxr-xr-x root/root ./usr/bin/TVSETUP",
      "-rwxr-xr-x root/root ./usr/bin/tarvex-files",
      "drwxr-xr-x root/root ./usr/lib/",
      "drwxr-xr-x root/root ./usr/lib/tarvex/",
      "-rwxr-xr-x root/root ./usr/lib/tarvex/ARJ.EXE",
      "lrwxrwxrwx root/root ./usr/lib/tarvex/DSZ.EXE -> GSZ.EXE",
      "-rwxr-xr-x root/root ./usr/lib/tarvex/GSZ.EXE",
      "-rwxr-xr-x root/root ./usr/lib/tarvex/PKUNZIP.EXE",
      "drwxr-xr-x root/root ./usr/share/",
      "drwxr-xr-x root/root ./usr/share/doc/",
      "drwxr-xr-x root/root ./usr/share/doc/tarvex/",
      "-rw-r--r-- root/root ./usr/share/doc/tarvex/README.md.gz",
      "-rw-r--r-- root/root ./usr/share/doc/tarvex/changelog.gz",
      "-rw-r--r-- root/root ./usr/share/doc/tarvex/copyright",
      "drwxr-xr-x root/root ./usr/share/man/",
      "drwxr-xr-x root/root ./usr/share/man/man1/",
      "-rw-r--r-- root/root ./usr/share/man/man1/TARVEX10.1.gz",
      "-rw-r--r-- root/root ./usr/share/man/man1/TVSETUP.1.gz",
      "-rw-r--r-- root/root ./usr/share/man/man1/tarvex-files.1.gz",
  };
  EXPECT_EQ(entries, expected) << contents.out;

  EXPECT_EQ(Field("Package"), "tarvex");
  EXPECT_EQ(Field("Version"), TARVEX_VERSION);
  // The libraries come from dpkg-shlibdeps, each with the least version the programs need;
  // curses, which the programs load only for a local screen, is named by the package itself.
  const std::string depends = Field("Depends");
  for (const char* library : {"libc6 (>= ", "libstdc++6 (>= ", "libncursesw6 (>= ",
                              "libtinfo6 (>= ", "libarchive13 (>= "})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  EXPECT_EQ(depends.rfind("lrzsz, ", 0), 0u) << depends;
  EXPECT_EQ(Field("Recommends"), "unzip, arj");

  // The newest changelog entry is the version packaged: a new version needs its entry.
  const Outcome changelog =
      RunProgram({"gzip", "-dc", root + "/usr/share/doc/tarvex/changelog.gz"});
  EXPECT_EQ(changelog.out.substr(0, changelog.out.find('\n')),
            std::string("tarvex (") + TARVEX_VERSION + ") unstable; urgency=medium");
}

TEST_F(InstalledPackage, LintianFindsNoErrorAndNoWarning) {
  const Outcome lintian = RunProgram({"lintian", "--tag-display-limit", "0", "--fail-on",
                                  "error,warning", package});
  EXPECT_EQ(lintian.code, 0) << lintian.out << lintian.err;
  EXPECT_EQ(lintian.out, "");
}

// Debian wants its programs stripped; the build they come from keeps what a debugger needs.
TEST_F(InstalledPackage, ProgramsAreStrippedWhileTheBuildKeepsItsDebugInformation) {
  for (const char* program : {"TARVEX10", "TVSETUP", "tarvex-files"}) {
    SCOPED_TRACE(program);
    const Outcome installed = RunProgram({"readelf", "-S", "-W", root + "/usr/bin/" + program});
    ASSERT_EQ(installed.code, 0) << installed.err;
    EXPECT_EQ(installed.out.find(".debug_"), std::string::npos);
    EXPECT_EQ(installed.out.find(".symtab"), std::string::npos);
    const Outcome built =
        RunProgram({"readelf", "-S", "-W", std::string(TARVEX_BINARY_DIR) + "/" + program});
    EXPECT_NE(built.out.find(".debug_info"), std::string::npos);
  }
}

// The sample catalogue is filled by the installed tarvex-files from its FILES.BBS list, and
// the installed door shows it in a local session on an 80 x 25 terminal, the adapters' folder
// on its PATH as the README has it.
TEST_F(InstalledPackage, ALocalSessionShowsTheCatalogueTheInstalledToolFilled) {
  fs::create_directories(directory + "/files");
  for (const auto& entry : fs::directory_iterator(std::string(TARVEX_FIXTURES) + "/demo"))
    fs::copy_file(entry.path(), directory + "/files/" + entry.path().filename().string());
  WriteText(directory + "/TARVEX.CFG",
            "GAP\r\n.\r\nDemo BBS\r\nDemo Sysop\r\n0\r\n1000\r\nGSZ.EXE\r\nNO\r\n");
  const Outcome import = RunProgram({root + "/usr/bin/tarvex-files", "import", "files/FILES.BBS"},
                                directory);
  ASSERT_EQ(import.code, 0) << import.out << import.err;

  Pty sysop;
  ASSERT_TRUE(sysop.Open(25, 80));
  MakeCooked(sysop.slave);
  XtermScreen screen(25, 80);
  std::size_t fed = 0;
  ChildProcess door;
  std::vector<std::string> arguments{root + "/usr/bin/TARVEX10", "TARVEX.CFG", "/L"};
  std::vector<std::string> variables = DoorEnvironment(
      {"TERM=xterm", "LANG=C.UTF-8", "PATH=" + root + "/usr/lib/tarvex:/usr/bin:/bin"});
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(variables);
  door.pid = fork();
  ASSERT_GE(door.pid, 0);
  if (door.pid == 0) {
    TakeSysopTerminal(sysop.slave, directory, directory + "/stderr.log");
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  auto sees = [&](const std::string& text) -> ::testing::AssertionResult {
    const bool shown = PumpUntil({&sysop}, 10000, [&] {
      screen.Feed(sysop.received.substr(fed));
      fed = sysop.received.size();
      return screen.Shows(text);
    });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen did not show \"" << text << "\":\n"
                                         << screen.All() << "standard error: "
                                         << ReadText(directory + "/stderr.log");
  };
  ASSERT_TRUE(sees("Please enter your name:"));
  ASSERT_TRUE(sysop.Send("Jane Local\r"));
  ASSERT_TRUE(sees("Press Any Key"));
  ASSERT_TRUE(sysop.Send(" "));
  ASSERT_TRUE(sees("View Files"));
  ASSERT_TRUE(sysop.Send("V"));
  ASSERT_TRUE(sees("WELCOME.TXT"));
  EXPECT_TRUE(sees("Welcome letter of the Tarvex demo board"));
  ASSERT_TRUE(sysop.Send("S"));
  ASSERT_TRUE(sees("View Files"));
  ASSERT_TRUE(sysop.Send("Q"));
  EXPECT_EQ(door.ExitCode({&sysop}, 10000), 0) << screen.All();
  EXPECT_NE(ReadText(directory + "/TARVEX.LOG").find("end reason=quit"), std::string::npos)
      << ReadText(directory + "/TARVEX.LOG");
}

TEST_F(InstalledPackage, TvsetupWithoutATerminalSaysSoAndWritesNothing) {
  const Outcome setup = RunProgram({root + "/usr/bin/TVSETUP"}, directory);
  EXPECT_EQ(setup.code, 1);
  EXPECT_EQ(setup.err,
            "TVSETUP: standard input and output must be a terminal: the questions are asked on "
            "the screen. TARVEX.CFG was not written.\n");
  EXPECT_FALSE(fs::exists(directory + "/TARVEX.CFG"));
}

TEST_F(InstalledPackage, TarvexFilesHelpNamesEveryCommand) {
  const Outcome help = RunProgram({root + "/usr/bin/tarvex-files", "--help"}, directory);
  EXPECT_EQ(help.code, 0) << help.err;
  for (const char* command : {"list", "add PATH", "add --dir", "import", "check", "pack"})
    EXPECT_NE(help.out.find("\n  " + std::string(command)), std::string::npos) << command;
}

// A Zmodem download through each installed transfer adapter: the line on descriptor 3 is one
// end of a socket pair (as the door hands a telnet caller's transfers over), rz the other.
TEST_F(InstalledPackage, EachInstalledTransferAdapterSendsAFileIntactToRz) {
  std::mt19937 random(28);
  std::string content(150000, '\0');
  for (char& byte : content) byte = char(random() & 0xFF);
  WriteText(directory + "/GAME.ZIP", content);
  for (const char* adapter : {"GSZ.EXE", "DSZ.EXE"}) {
    SCOPED_TRACE(adapter);
    const std::string received = directory + "/received";
    fs::remove_all(received);
    fs::create_directories(received);
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    ChildProcess caller;
    caller.pid = fork();
    ASSERT_GE(caller.pid, 0);
    if (caller.pid == 0) {
      if (chdir(received.c_str()) != 0) _exit(120);
      dup2(line[1], 0);
      dup2(line[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execlp("rz", "rz", "-y", static_cast<char*>(nullptr));
      _exit(127);
    }
    ChildProcess sender;
    sender.pid = fork();
    ASSERT_GE(sender.pid, 0);
    if (sender.pid == 0) {
      if (chdir(directory.c_str()) != 0) _exit(120);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      dup2(line[0], 3);
      fcntl(3, F_SETFD, 0);  // also when the socket was 3 already, which dup2 leaves as it is
      unsetenv("TARVEX_LINE_FD");
      unsetenv("TARVEX_ZMODEM_ESCAPE");
      const std::string program = root + "/usr/lib/tarvex/" + adapter;
      execl(program.c_str(), adapter, "sz", "GAME.ZIP", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(line[0]);
    close(line[1]);
    EXPECT_EQ(sender.ExitCode({}, 30000), 0);
    EXPECT_EQ(caller.ExitCode({}, 30000), 0);
    EXPECT_TRUE(ReadText(received + "/GAME.ZIP") == content) << "the file arrived changed";
  }
}

}  // namespace
}  // namespace tarvex
