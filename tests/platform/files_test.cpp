/*
 * Checks the Files object behind RealFiles(), and the path helpers FolderOf, NameOf and
 * FindNameNoCase, against a real disk. The fixture gives each of its tests a fresh folder under
 * /tmp; the tests prepare it mostly with streams, std::filesystem and POSIX calls, so that Files
 * is not measured only against itself. A Files call answers 0 or an errno value and hands its
 * result back through a reference, so a test asserts the 0 before it looks at the result. The
 * umask and the current directory belong to the whole process, and a test that changes one puts it
 * back.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

namespace tarvex {
namespace {

class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tarvex_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  // Runs even when SetUp failed; dir is then still empty and names nothing to remove.
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The temporary stream closes at the end of the statement, so the content is on disk when this
  // returns. Binary mode keeps the bytes as given.
  void WriteFile(const std::string& name, const std::string& content) {
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
  }

  Files& files = RealFiles();
  std::string dir;
};

TEST_F(PlatformFiles, CreatedFileReadsBackAndReadStopsShortAtEnd) {
  FileHandle file;
  // With a mask of 0 the mode checked below is the one Create itself asks for; under the common
  // mask 022 a request for 0666 would end as 0644 too. The old mask returns before the assertion,
  // so a failure cannot leave later tests without one.
  mode_t oldMask = umask(0);
  int created = files.Create(dir + "/TARVEX.DAT", file);
  umask(oldMask);
  ASSERT_EQ(created, 0);
  std::size_t written = 0;
  ASSERT_EQ(files.Write(file, "abcdef", 6, written), 0);
  EXPECT_EQ(written, 6u);
  std::int64_t length = 0;
  ASSERT_EQ(files.Length(file, length), 0);
  EXPECT_EQ(length, 6);
  // From offset 4 only 2 of the 6 bytes are left, so a read of 8 answers 0 with got at 2: the end
  // of the file is a short count, not an error.
  ASSERT_EQ(files.Seek(file, 4), 0);
  char buffer[8] = {};
  std::size_t got = 0;
  ASSERT_EQ(files.Read(file, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buffer, got), "ef");
  EXPECT_EQ(files.Close(file), 0);

  struct stat info;
  ASSERT_EQ(stat((dir + "/TARVEX.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(PlatformFiles, CreateEmptiesAnExistingFile) {
  WriteFile("FILES.DL", "old contents");
  FileHandle file;
  ASSERT_EQ(files.Create(dir + "/FILES.DL", file), 0);
  // Starts at -1 so that the 0 expected below can only come from Length.
  std::int64_t length = -1;
  ASSERT_EQ(files.Length(file, length), 0);
  EXPECT_EQ(length, 0);
  files.Close(file);
}

// The calls run while the table is being filled, from top to bottom, and the loop only compares.
// Opening a directory for reading succeeds with a plain POSIX open, so the EISDIR of the first row
// has to come from a check in Files.
TEST_F(PlatformFiles, FailuresAnswerTheirErrno) {
  std::filesystem::create_directory(dir + "/folder");
  WriteFile("file", "x");
  FileHandle file;
  FileAttributes attributes;
  struct Case {
    const char* what;
    int got;
    int want;
  } cases[] = {
      {"open a directory", files.Open(dir + "/folder", OpenMode::Read, file), EISDIR},
      {"open a directory for writing", files.Open(dir + "/folder", OpenMode::ReadWrite, file),
       EISDIR},
      {"open a missing file", files.Open(dir + "/missing", OpenMode::Read, file), ENOENT},
      {"create in a missing folder", files.Create(dir + "/no/such", file), ENOENT},
      {"delete a missing file", files.Delete(dir + "/missing"), ENOENT},
      {"rename a missing file", files.Rename(dir + "/missing", dir + "/other"), ENOENT},
      {"attributes of nothing", files.Attributes(dir + "/missing", attributes), ENOENT},
      {"change to a file", files.ChangeDirectory(dir + "/file"), ENOTDIR},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The failed Open and Create calls all shared this handle, and none may leave a descriptor in
  // it.
  EXPECT_EQ(file.fd, -1);
}

TEST_F(PlatformFiles, ReadPlainOpensOnlyARegularFileWithOneLinkAndNeverBlocks) {
  WriteFile("PLAIN.DIZ", "plain");
  WriteFile("SECRET.TXT", "secret");
  // The second name raises the link count of the file to 2, which is what EMLINK reports for
  // HARD.DIZ. The symbolic link below adds nothing to the count of PLAIN.DIZ, so that one still
  // opens.
  ASSERT_EQ(link((dir + "/SECRET.TXT").c_str(), (dir + "/HARD.DIZ").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/PLAIN.DIZ").c_str(), (dir + "/SOFT.DIZ").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/FIFO.DIZ").c_str(), 0600), 0);  // no writer: a plain open blocks
  std::filesystem::create_directory(dir + "/FOLDER.DIZ");
  // The FIFO and /dev/null share EINVAL, being neither regular files nor folders. A symbolic link
  // is refused with ELOOP even though its target would be accepted.
  const std::map<std::string, int> cases = {
      {dir + "/PLAIN.DIZ", 0},       {dir + "/HARD.DIZ", EMLINK},
      {dir + "/SOFT.DIZ", ELOOP},    {dir + "/FIFO.DIZ", EINVAL},
      {dir + "/FOLDER.DIZ", EISDIR}, {"/dev/null", EINVAL},
      {dir + "/NONE.DIZ", ENOENT},
  };
  for (const auto& [path, error] : cases) {
    FileHandle file;
    EXPECT_EQ(files.Open(path, OpenMode::ReadPlain, file), error) << path;
    // The handle must agree with the answer: a descriptor on success, none after an error.
    EXPECT_EQ(file.fd >= 0, error == 0) << path;
    if (file.fd < 0) continue;
    char buffer[8] = {};
    std::size_t got = 0;
    EXPECT_EQ(files.Read(file, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(buffer, got), "plain");
    files.Close(file);
  }
}

TEST_F(PlatformFiles, AttributesTellDirectoryFromFile) {
  std::filesystem::create_directory(dir + "/folder");
  WriteFile("file", "x");
  FileAttributes attributes;
  ASSERT_EQ(files.Attributes(dir + "/folder", attributes), 0);
  EXPECT_TRUE(attributes.directory);
  // The same object is filled again, so the call must also clear the flag that the folder set.
  ASSERT_EQ(files.Attributes(dir + "/file", attributes), 0);
  EXPECT_FALSE(attributes.directory);
}

// TARVEX.DAT is deleted before the rename, so the new name is free by then; renaming over an
// existing file is not covered here.
TEST_F(PlatformFiles, DeleteAndRenameChangeTheDisk) {
  WriteFile("TMP$$$.DAT", "new");
  WriteFile("TARVEX.DAT", "old");
  ASSERT_EQ(files.Delete(dir + "/TARVEX.DAT"), 0);
  ASSERT_EQ(files.Rename(dir + "/TMP$$$.DAT", dir + "/TARVEX.DAT"), 0);
  std::ifstream in(dir + "/TARVEX.DAT");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "new");
  EXPECT_FALSE(std::filesystem::exists(dir + "/TMP$$$.DAT"));
}

TEST_F(PlatformFiles, LastWriteDateIsTheModificationTimeInLocalTime) {
  WriteFile("GAME.ZIP", "x");
  // tm_year counts from 1900 and tm_mon from 0, so 94 and 2 mean March 1994, and the month
  // expected below is 3.
  struct tm local {};
  local.tm_year = 1994 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 17;
  local.tm_hour = 21;
  local.tm_min = 5;
  local.tm_sec = 42;
  // Lets mktime find out whether daylight saving time applied on that date; a fixed value could
  // move the hour by one in some zones. As LastWriteDate answers in local time too, the test does
  // not depend on the zone of the machine.
  local.tm_isdst = -1;
  time_t when = mktime(&local);
  utimbuf times{when, when};
  ASSERT_EQ(utime((dir + "/GAME.ZIP").c_str(), &times), 0);

  FileHandle file;
  ASSERT_EQ(files.Open(dir + "/GAME.ZIP", OpenMode::Read, file), 0);
  FileDate date;
  ASSERT_EQ(files.LastWriteDate(file, date), 0);
  files.Close(file);
  EXPECT_EQ(date.year, 1994);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 17);
  EXPECT_EQ(date.hour, 21);
  EXPECT_EQ(date.minute, 5);
  EXPECT_EQ(date.second, 42);
}

// b.txt is made before A.TXT, so the order of creation would not pass. The exact comparison also
// shows that "." and ".." are left out and that a folder is listed among the files.
TEST_F(PlatformFiles, ListDirectoryGivesNamesInByteOrderWithoutDots) {
  WriteFile("b.txt", "");
  WriteFile("A.TXT", "");
  std::filesystem::create_directory(dir + "/sub");
  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory(dir, names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.txt", "sub"}));
  EXPECT_EQ(files.ListDirectory(dir + "/missing", names), ENOENT);
}

TEST_F(PlatformFiles, ListDirectoryEntriesTellFilesFromFoldersAndLeaveLinksOpen) {
  WriteFile("A.ZIP", "");
  std::filesystem::create_directory(dir + "/sub");
  // The target is relative and is resolved from the folder of the link, so the link leads to an
  // existing file and is still expected as Other.
  std::filesystem::create_symlink("A.ZIP", dir + "/link");
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectoryEntries(dir, entries), 0);
  std::map<std::string, EntryKind> kinds;
  for (const DirectoryEntry& entry : entries) kinds[entry.name] = entry.kind;
  // Has to stop the test on a wrong count, because the lookups below would silently add a missing
  // name with a default kind.
  ASSERT_EQ(kinds.size(), 3u);
  // A file system that does not tell kinds says Other, which sends the caller to Attributes;
  // a link is Other always, since only Attributes follows it.
  EXPECT_TRUE(kinds["A.ZIP"] == EntryKind::File || kinds["A.ZIP"] == EntryKind::Other);
  EXPECT_TRUE(kinds["sub"] == EntryKind::Folder || kinds["sub"] == EntryKind::Other);
  EXPECT_EQ(kinds["link"], EntryKind::Other);
  EXPECT_EQ(files.ListDirectoryEntries(dir + "/missing", entries), ENOENT);
}

TEST_F(PlatformFiles, CurrentDirectoryFollowsChangeDirectory) {
  std::string before;
  ASSERT_EQ(files.CurrentDirectory(before), 0);
  ASSERT_EQ(files.ChangeDirectory(dir), 0);
  std::string now;
  ASSERT_EQ(files.CurrentDirectory(now), 0);
  // Both sides are resolved first, since /tmp may itself be a link and the two spellings could
  // then differ for one folder.
  EXPECT_EQ(std::filesystem::canonical(now), std::filesystem::canonical(dir));
  // A bare name is listed from the current directory.
  WriteFile("here", "");
  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory("", names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"here"});
  // TearDown deletes dir, and without this step the tests that follow would run in a folder that
  // is gone.
  ASSERT_EQ(files.ChangeDirectory(before), 0);
}

// Needs no fixture, as both helpers work on the text alone. The folder keeps its separator, so
// folder plus name gives the path again: "drop\sub/DOOR.SYS" splits into "drop\sub/" and
// "DOOR.SYS".
TEST(PlatformPaths, FolderAndNameSplitAtTheLastSlashOrBackslash) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/bbs/drop/DOOR.SYS", "/bbs/drop/", "DOOR.SYS"},
      {"C:\\BBS\\DOOR.SYS", "C:\\BBS\\", "DOOR.SYS"},
      {"drop\\sub/DOOR.SYS", "drop\\sub/", "DOOR.SYS"},
      {"DOOR.SYS", "", "DOOR.SYS"},
      {"/bbs/", "/bbs/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(NameOf(c.path), c.name) << c.path;
  }
}

// The folder "exact" holds two names that differ only in case, so the test needs a file system
// that tells them apart. Asked for Door.sys, which is neither of them, the search takes DOOR.SYS,
// because "D" sorts before "d" in byte order.
TEST_F(PlatformFiles, FindNameNoCaseSpellsTheNameAsOnDisk) {
  std::filesystem::create_directory(dir + "/lower");
  std::filesystem::create_directory(dir + "/mixed");
  std::filesystem::create_directory(dir + "/exact");
  std::filesystem::create_directory(dir + "/none");
  std::ofstream(dir + "/lower/door.sys");
  std::ofstream(dir + "/mixed/Door.Sys");
  std::ofstream(dir + "/exact/DOOR.SYS");
  std::ofstream(dir + "/exact/door.sys");
  std::ofstream(dir + "/none/DORINFO1.DEF");
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {dir + "/lower/DOOR.SYS", dir + "/lower/door.sys"},
      {dir + "/mixed/DOOR.SYS", dir + "/mixed/Door.Sys"},
      {dir + "/exact/door.sys", dir + "/exact/door.sys"},  // the exact name wins
      {dir + "/exact/Door.sys", dir + "/exact/DOOR.SYS"},  // several match: the first in order
      {dir + "/none/DOOR.SYS", dir + "/none/DOOR.SYS"},    // nothing matches: unchanged
      {dir + "/missing/DOOR.SYS", dir + "/missing/DOOR.SYS"},
      {dir + "/lower/DOOR.SY", dir + "/lower/DOOR.SY"},    // same letters, not the same length
  };
  for (const Case& c : cases) EXPECT_EQ(FindNameNoCase(files, c.path), c.want) << c.path;

  // A path without a folder is searched for in the current directory, and the answer comes back
  // without a folder as well.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir + "/mixed");
  EXPECT_EQ(FindNameNoCase(files, "DOOR.SYS"), "Door.Sys");
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace tarvex
