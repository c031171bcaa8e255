#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvex {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
 protected:
  fs::path folder;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-replace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::string Path(const std::string& name) const { return (folder / name).string(); }

  void Write(const std::string& name, const std::string& text, mode_t mode) {
    std::ofstream(Path(name), std::ios::binary) << text;
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  mode_t Mode(const std::string& name) const {
    struct stat info {};
    stat(Path(name).c_str(), &info);
    return info.st_mode & 07777;
  }

  // Nothing but the named entries: no work file was left behind.
  std::size_t Entries() const {
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
};

TEST_F(ReplaceFileTest, ANewFileGetsTheUsualModeAndAnOldOneKeepsItsOwn) {
  const mode_t mask = umask(022);
  EXPECT_EQ(ReplaceFileWhole(Path("NEW.CFG"), "new\r\n"), 0);
  EXPECT_EQ(Read("NEW.CFG"), "new\r\n");
  EXPECT_EQ(Mode("NEW.CFG"), 0644u);

  Write("OLD.CFG", "a much longer old text\r\n", 0640);
  EXPECT_EQ(ReplaceFileWhole(Path("OLD.CFG"), "short\r\n"), 0);
  EXPECT_EQ(Read("OLD.CFG"), "short\r\n");
  EXPECT_EQ(Mode("OLD.CFG"), 0640u);
  EXPECT_EQ(Entries(), 2u);
  umask(mask);
}

TEST_F(ReplaceFileTest, AReadOnlyFileOrAFolderIsNeverReplaced) {
  // chmod a-w refuses even root, as the DOS read-only attribute did.
  Write("RO.CFG", "kept\r\n", 0444);
  EXPECT_EQ(ReplaceFileWhole(Path("RO.CFG"), "new\r\n"), EACCES);
  EXPECT_EQ(Read("RO.CFG"), "kept\r\n");
  EXPECT_EQ(Mode("RO.CFG"), 0444u);
  fs::create_directory(folder / "DIR.CFG");
  EXPECT_EQ(ReplaceFileWhole(Path("DIR.CFG"), "new\r\n"), EISDIR);
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(ReplaceFileTest, ALinkedFileIsReplacedThroughTheLink) {
  fs::create_directory(folder / "shared");
  Write("shared/tarvex.cfg", "old\r\n", 0600);
  fs::create_symlink(folder / "shared" / "tarvex.cfg", folder / "TARVEX.CFG");
  EXPECT_EQ(ReplaceFileWhole(Path("TARVEX.CFG"), "new\r\n"), 0);
  EXPECT_TRUE(fs::is_symlink(folder / "TARVEX.CFG"));
  EXPECT_EQ(Read("shared/tarvex.cfg"), "new\r\n");
  EXPECT_EQ(Mode("shared/tarvex.cfg"), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "shared"), fs::directory_iterator()), 1);
}

// Every link on the way is held to the rule for sticky folders anyone may write to, as the
// kernel holds a path it walks: one at the end, one standing for a folder, one behind another.
TEST_F(ReplaceFileTest, ALinkAnotherUserPlantedInAStickyFolderIsNotFollowedAnywhereOnTheWay) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  constexpr uid_t kOther = 65534;
  fs::create_directory(folder / "real");
  fs::create_directory(folder / "sticky");
  ASSERT_EQ(chmod((folder / "sticky").c_str(), 01777), 0);
  auto link = [&](const std::string& to, const std::string& name, uid_t owner) {
    fs::create_symlink(to, folder / name);
    ASSERT_EQ(lchown(Path(name).c_str(), owner, owner), 0);
  };
  link("../real", "sticky/theirs", kOther);
  link("../real", "sticky/mine", 0);
  link("../real/TARVEX.CFG", "sticky/theirfile", kOther);
  link("sticky/theirfile", "chain", 0);
  link("sticky/mine/TARVEX.CFG", "goodchain", 0);
  link("../nowhere", "sticky/theirdead", kOther);
  link("nowhere", "mydead", 0);
  struct Case {
    std::string path;
    bool followed;
  };
  const Case cases[] = {
      {"sticky/theirfile", false},
      {"sticky/theirs/TARVEX.CFG", false},
      {"chain", false},
      {"sticky/theirdead", false},
      {"sticky/mine/TARVEX.CFG", true},
      {"sticky/../sticky/./mine/TARVEX.CFG", true},
      {"goodchain", true},
  };
  for (const Case& c : cases) {
    Write("real/TARVEX.CFG", "old\r\n", 0644);
    EXPECT_EQ(LinksMayBeFollowed(Path(c.path)), c.followed) << c.path;
    EXPECT_EQ(ReplaceFileWhole(Path(c.path), "new\r\n"), c.followed ? 0 : EACCES) << c.path;
    EXPECT_EQ(Read("real/TARVEX.CFG"), c.followed ? "new\r\n" : "old\r\n") << c.path;
  }
  // A link of the user's own that leads nowhere is replaced itself, as before; the links
  // refused are all still there.
  EXPECT_EQ(ReplaceFileWhole(Path("mydead"), "made\r\n"), 0);
  EXPECT_FALSE(fs::is_symlink(folder / "mydead"));
  EXPECT_EQ(Read("mydead"), "made\r\n");
  EXPECT_TRUE(fs::is_symlink(folder / "sticky/theirdead"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "real"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "sticky"), fs::directory_iterator()), 4);
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// The disk taking only so many bytes (a file-size limit stands in for a full disk; the work
// file is the only file that grows): at every length the old file stays whole and no work file
// is left, and the answer is the write's error.
TEST_F(ReplaceFileTest, ADiskThatTakesOnlyPartOfTheFileLeavesTheOldOneWhole) {
  const std::string old = "GAP\r\n/bbs\r\nOld\r\nOld\r\n0\r\n100\r\nGSZ.EXE\r\nNO\r\n";
  const std::string wanted = "PCB\r\n/bbs/node1\r\nMidnight Modem\r\nJane Sysop\r\n0\r\n1000\r\n"
                             "GSZ.EXE\r\nNO\r\n";
  Write("TARVEX.CFG", old, 0640);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (rlim_t room : {rlim_t(0), rlim_t(1), rlim_t(wanted.size() / 2), rlim_t(wanted.size() - 1)}) {
    rlimit limit = saved;
    limit.rlim_cur = room;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int answer = ReplaceFileWhole(Path("TARVEX.CFG"), wanted);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(answer, EFBIG) << room << " bytes of room";
    EXPECT_EQ(Read("TARVEX.CFG"), old) << room << " bytes of room";
    EXPECT_EQ(Mode("TARVEX.CFG"), 0640u);
    EXPECT_EQ(Entries(), 1u) << "a work file was left with " << room << " bytes of room";
  }
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_EQ(ReplaceFileWhole(Path("TARVEX.CFG"), wanted), 0);
  EXPECT_EQ(Read("TARVEX.CFG"), wanted);
}

}  // namespace
}  // namespace tarvex
