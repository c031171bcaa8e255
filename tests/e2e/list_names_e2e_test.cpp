// The built tarvex-files on what a hostile list or folder holds: FILES.BBS names that reach out
// of the list's folder, and FIFOs, sockets, folders and devices where files are expected. Each
// run has a deadline, so that a tool that blocks fails the test instead of holding the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/file_record.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

constexpr auto kDeadline = std::chrono::seconds(20);

struct Outcome {
  int code = -1;  // -1: still running at the deadline (then killed)
  std::string out;
  std::string err;
};

class ListNamesTest : public ::testing::Test {
 protected:
  fs::path dir;  // the door directory

  void SetUp() override {
    std::random_device random;
    dir = fs::temp_directory_path() /
          ("tarvex-names-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::remove(Beside(".out"), ignored);
    fs::remove(Beside(".err"), ignored);
  }

  // Output files lie beside the door directory, which holds only what the test put there.
  std::string Beside(const char* suffix) const { return dir.string() + suffix; }

  Outcome Tool(const std::vector<std::string>& arguments) {
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/tarvex-files";
    std::vector<std::string> texts = {"tarvex-files"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string out = Beside(".out"), err = Beside(".err");
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();  // no controlling terminal, as under cron
      if (chdir(dir.c_str()) != 0) _exit(120);
      const int in = open("/dev/null", O_RDONLY);
      const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(outFd, 1);
      dup2(errFd, 2);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (status != -1) outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
    outcome.out = Read(out);
    outcome.err = Read(err);
    return outcome;
  }

  void Write(const std::string& name, const std::string& content) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << content;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A FIFO nobody writes to, a socket nobody listens on, links to a FIFO, a device and a folder,
  // and a folder: each blocks, acts or is no file when opened.
  void MakeOddEntries(const std::string& folder) {
    fs::create_directories(dir / folder / "SUB.DIR");
    ASSERT_EQ(mkfifo((dir / folder / "PIPE.ZIP").c_str(), 0644), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / folder / "SOCK.ZIP").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(listener);
    fs::create_symlink("PIPE.ZIP", dir / folder / "TOPIPE.ZIP");
    fs::create_symlink("/dev/zero", dir / folder / "ZERO.ZIP");
    fs::create_symlink("SUB.DIR", dir / folder / "TODIR.ZIP");
  }

  // Every record's path after the placeholder.
  std::vector<std::string> CataloguedPaths() const {
    const std::string bytes = Read(dir / "TARVEX.DAT");
    std::vector<std::string> paths;
    for (std::size_t at = kRecordSize; at + kRecordSize <= bytes.size(); at += kRecordSize) {
      RecordBytes raw;
      std::copy_n(bytes.begin() + std::ptrdiff_t(at), kRecordSize, raw.begin());
      paths.push_back(DecodeRecord(raw).path);
    }
    return paths;
  }
};

::testing::AssertionResult Says(const Outcome& outcome, const std::string& line) {
  if (outcome.err.find(line + "\n") != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no line \"" << line << "\" in:\n" << outcome.err;
}

// The list of a CD or a file echo names what it likes; only plain names of its own folder that
// stay there once their links are followed are catalogued, and the rest of the list still is.
TEST_F(ListNamesTest, ImportRefusesListNamesThatReachOutOfTheListsFolder) {
  Write("TARVEX.CFG", "GAP\r\n");
  Write("private/KEYS.TXT", "secret");
  Write("files/area/GAME.ZIP", "game");
  Write("files/area/sub/DEEP.ZIP", "deep");
  Write("files/area/.HIDDEN", "hidden");
  Write("files/area/A\x01.ZIP", "named with a control byte");
  Write("files/area/..\\TARVEX.CFG", "a backslash is a letter on Linux");
  fs::create_symlink("GAME.ZIP", dir / "files/area/SAME.ZIP");      // stays in the folder
  fs::create_symlink("sub/DEEP.ZIP", dir / "files/area/DOWN.ZIP");  // into a folder below
  fs::create_symlink("../../TARVEX.CFG", dir / "files/area/OUT.ZIP");
  fs::create_symlink((dir / "private/KEYS.TXT").string(), dir / "files/area/KEYS.ZIP");
  fs::create_symlink("../area2/X.ZIP", dir / "files/area/NEAR.ZIP");  // a sibling's prefix
  Write("files/area2/X.ZIP", "x");
  Write("files/area/FILES.BBS",
        "GAME.ZIP      A game\r\n"                 // 1
        "../TARVEX.CFG Configuration\r\n"          // 2
        "../../private/KEYS.TXT  Keys\r\n"         // 3
        "..\\TARVEX.CFG  Backslash\r\n"            // 4
        "sub/DEEP.ZIP  Deep\r\n"                   // 5
        "/etc/passwd   Users\r\n"                  // 6
        ".HIDDEN       Hidden\r\n"                 // 7
        "..            Parent\r\n"                 // 8
        "A\x01.ZIP     Control\r\n"                // 9
        "OUT.ZIP       Link out\r\n"               // 10
        "keys.zip      Absolute link out\r\n"      // 11
        "NEAR.ZIP      Link to a sibling folder\r\n"  // 12
        "SAME.ZIP      Link in the folder\r\n"     // 13
        "DOWN.ZIP      Link into a folder below\r\n");  // 14
  const std::string secretBefore = Read(dir / "TARVEX.CFG");

  const Outcome outcome = Tool({"import", "files/area/FILES.BBS"});
  ASSERT_NE(outcome.code, -1) << "tarvex-files did not end";
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_EQ(outcome.out, "added 3 files, refused 11\n");
  const std::string list = "tarvex-files: files/area/FILES.BBS:";
  const char* const folder = ": names a folder; a list names files of its own folder";
  EXPECT_TRUE(Says(outcome, list + "2: ../TARVEX.CFG" + folder));
  EXPECT_TRUE(Says(outcome, list + "3: ../../private/KEYS.TXT" + folder));
  EXPECT_TRUE(Says(outcome, list + "4: ..\\TARVEX.CFG" + folder));
  EXPECT_TRUE(Says(outcome, list + "5: sub/DEEP.ZIP" + folder));
  EXPECT_TRUE(Says(outcome, list + "6: /etc/passwd" + folder));
  EXPECT_TRUE(Says(outcome, list + "7: .HIDDEN: begins with a dot"));
  EXPECT_TRUE(Says(outcome, list + "8: ..: begins with a dot"));
  // The control byte is shown as its glyph, never sent to the terminal.
  EXPECT_TRUE(Says(outcome, list + "9: A\xe2\x98\xba.ZIP: holds a control character"));
  EXPECT_TRUE(Says(outcome, list + "10: OUT.ZIP: a link that leads out of the list's folder"));
  EXPECT_TRUE(Says(outcome, list + "11: keys.zip: a link that leads out of the list's folder"));
  EXPECT_TRUE(Says(outcome, list + "12: NEAR.ZIP: a link that leads out of the list's folder"));
  EXPECT_EQ(outcome.err.find('\x01'), std::string::npos);
  EXPECT_EQ(CataloguedPaths(), (std::vector<std::string>{"files/area/GAME.ZIP",
                                                         "files/area/SAME.ZIP",
                                                         "files/area/DOWN.ZIP"}));
  EXPECT_EQ(Read(dir / "TARVEX.CFG"), secretBefore);
}

// A list at the top of a relative path, with no folder part, is the current directory's.
TEST_F(ListNamesTest, AListWithoutAFolderPartKeepsItsNamesInTheCurrentDirectory) {
  Write("GAME.ZIP", "game");
  Write("FILES.BBS", "GAME.ZIP  Game\r\n../GAME.ZIP  Up\r\n");
  const Outcome outcome = Tool({"import", "FILES.BBS"});
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_TRUE(Says(outcome, "tarvex-files: FILES.BBS:2: ../GAME.ZIP: names a folder; a list "
                            "names files of its own folder"));
  EXPECT_EQ(CataloguedPaths(), std::vector<std::string>{"GAME.ZIP"});
}

// What is no regular file is named and left out, and nothing waits for it: a FIFO would hold
// an open for ever, /dev/zero a read. Folders in a folder are left out without a word, as ever.
TEST_F(ListNamesTest, FifosSocketsDevicesAndFoldersAreNamedAndLeftOutWithoutBlocking) {
  struct Way {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;  // on standard error
    int refused;
    std::string good;  // the one file catalogued
  };
  MakeOddEntries("dir");
  Write("dir/GOOD.ZIP", "good");
  MakeOddEntries("listed");
  Write("listed/GOOD.ZIP", "good");
  Write("listed/FILES.BBS",
        "GOOD.ZIP  Good\r\nPIPE.ZIP  Fifo\r\nSOCK.ZIP  Socket\r\nTOPIPE.ZIP  Link to the fifo\r\n"
        "ZERO.ZIP  Device\r\nSUB.DIR  Folder\r\nTODIR.ZIP  Link to the folder\r\n");
  MakeOddEntries("named");
  Write("named/GOOD.ZIP", "good");
  const std::string list = "tarvex-files: listed/FILES.BBS:";
  const Way ways[] = {
      {"add --dir",
       {"add", "--dir", "dir"},
       {"tarvex-files: dir/PIPE.ZIP: a FIFO, not a regular file",
        "tarvex-files: dir/SOCK.ZIP: a socket, not a regular file",
        "tarvex-files: dir/TOPIPE.ZIP: a FIFO, not a regular file",
        "tarvex-files: dir/ZERO.ZIP: a device, not a regular file"},
       4,
       "dir/GOOD.ZIP"},
      {"import",
       {"import", "listed/FILES.BBS"},
       {list + "2: PIPE.ZIP: a FIFO, not a regular file",
        list + "3: SOCK.ZIP: a socket, not a regular file",
        list + "4: TOPIPE.ZIP: a FIFO, not a regular file",
        list + "5: ZERO.ZIP: a device, not a regular file",
        list + "6: SUB.DIR: Is a directory", list + "7: TODIR.ZIP: Is a directory"},
       6,
       "listed/GOOD.ZIP"},
      {"add",
       {"add", "named/PIPE.ZIP", "named/SOCK.ZIP", "named/TOPIPE.ZIP", "named/ZERO.ZIP",
        "named/SUB.DIR", "named/TODIR.ZIP", "named/GOOD.ZIP", "/dev/null"},
       {"tarvex-files: named/PIPE.ZIP: a FIFO, not a regular file",
        "tarvex-files: named/SOCK.ZIP: a socket, not a regular file",
        "tarvex-files: named/TOPIPE.ZIP: a FIFO, not a regular file",
        "tarvex-files: named/ZERO.ZIP: a device, not a regular file",
        "tarvex-files: named/SUB.DIR: Is a directory",
        "tarvex-files: named/TODIR.ZIP: Is a directory",
        "tarvex-files: /dev/null: a device, not a regular file"},
       7,
       "named/GOOD.ZIP"},
  };
  std::vector<std::string> added;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const Outcome outcome = Tool(way.arguments);
    ASSERT_NE(outcome.code, -1) << "tarvex-files did not end";
    EXPECT_EQ(outcome.code, 1) << outcome.err;
    EXPECT_EQ(outcome.out, "added 1 file, refused " + std::to_string(way.refused) + "\n");
    for (const std::string& line : way.lines) EXPECT_TRUE(Says(outcome, line));
    added.push_back(way.good);
  }
  EXPECT_EQ(CataloguedPaths(), added);
}

// A list that is itself a FIFO (planted where the list was expected) is not opened.
TEST_F(ListNamesTest, AListThatIsNoRegularFileIsNotOpened) {
  MakeOddEntries("area");
  for (const char* name : {"PIPE.ZIP", "TOPIPE.ZIP", "ZERO.ZIP"}) {
    const Outcome outcome = Tool({"import", std::string("area/") + name});
    ASSERT_NE(outcome.code, -1) << name << ": tarvex-files did not end";
    EXPECT_EQ(outcome.code, 2) << name;
    EXPECT_NE(outcome.err.find(std::string("area/") + name + ": a "), std::string::npos)
        << outcome.err;
  }
  EXPECT_FALSE(fs::exists(dir / "TARVEX.DAT"));
}

}  // namespace
}  // namespace tarvex
