// contrib/PKUNZIP.EXE and contrib/ARJ.EXE over the real unzip and arj, with archives made by
// zip and arj: FILE_ID.DIZ comes out whatever its case in the archive, and nothing at all is
// written for an archive that is missing, damaged or without one, or whose file_id.diz is a
// link, a FIFO or a bomb.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "harness/archives.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using archives::ArjSpecial;
using archives::DiskUse;
using archives::DizLines;
using archives::FileState;
using archives::MakeArchive;
using archives::MakeSpecialArj;
using archives::MakeZipBomb;
using archives::ReadBytes;
using archives::RunIn;
using archives::StateOf;

// The adapters are run from the source tree, by absolute path, because each run has the test's own
// folder as its working directory.
const std::string kContrib = std::string(TARVEX_SOURCE_DIR) + "/contrib/";

// Names only, and only those directly in the folder: a change inside a subfolder or to a file's
// content does not show. A set makes two listings comparable whatever order the directory is read
// in.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Gives each test a new folder under /tmp that holds the archives, the working directory of the
// runs and their output, so a before-and-after listing shows everything a run left there.
class ArchiversTest : public ::testing::Test {
 protected:
  std::string directory;

  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, and the name
    // is copied only after the call.
    char pattern[] = "/tmp/tarvex-archivers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  // The door's command line for the archive: PKUNZIP.EXE ARCHIVE file_id.diz, or
  // ARJ.EXE e ARCHIVE file_id.diz.
  int Extract(const std::string& archive) {
    // Any extension but these two spellings goes to ARJ.EXE. Archive names are relative to the
    // test's folder.
    const bool zip = fs::path(archive).extension() == ".zip" ||
                     fs::path(archive).extension() == ".ZIP";
    if (zip) return RunIn(directory, {kContrib + "PKUNZIP.EXE", archive, "file_id.diz"});
    return RunIn(directory, {kContrib + "ARJ.EXE", "e", archive, "file_id.diz"});
  }
};

// The names with a leading dash check that an archive is not taken for an option, and the copy
// under sub/ that only the top-level member counts.
TEST_F(ArchiversTest, TheDizComesOutAsFileIdDizWhateverItsCaseInTheArchive) {
  struct Case {
    std::string archive;
    archives::Members members;
    std::string diz;
  };
  const std::string three = DizLines(3);
  const std::string twelve = DizLines(12, 60);
  const Case cases[] = {
      {"three.zip", {{"FILE_ID.DIZ", three}, {"GAME.EXE", "game"}}, three},
      {"twelve.zip", {{"FILE_ID.DIZ", twelve}}, twelve},
      {"lower.zip", {{"file_id.diz", three}, {"sub/FILE_ID.DIZ", "not this"}}, three},
      {"three.arj", {{"FILE_ID.DIZ", three}, {"GAME.EXE", "game"}}, three},
      {"twelve.arj", {{"FILE_ID.DIZ", twelve}}, twelve},
      {"lower.arj", {{"file_id.diz", three}}, three},
      {"-dash.arj", {{"File_Id.Diz", three}}, three},
      {"-dash.zip", {{"File_Id.Diz", three}}, three},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(MakeArchive(directory, c.archive, c.members)) << c.archive;
    // Taken once the archive exists, so that FILE_ID.DIZ is the only name the run may add.
    const std::set<std::string> before = Listing(directory);
    EXPECT_EQ(Extract(c.archive), 0) << c.archive;
    EXPECT_EQ(ReadBytes(directory + "/FILE_ID.DIZ"), c.diz) << c.archive;
    std::set<std::string> after = Listing(directory);
    after.erase("FILE_ID.DIZ");
    EXPECT_EQ(after, before) << c.archive << ": nothing else is written";
    // Otherwise the next case could pass on this case's description.
    fs::remove(directory + "/FILE_ID.DIZ");
  }
}

TEST_F(ArchiversTest, NoDizADamagedArchiveOrAMissingOneFailsHavingWrittenNothing) {
  ASSERT_TRUE(MakeArchive(directory, "nodiz.zip", {{"README.TXT", "x"}}));
  ASSERT_TRUE(MakeArchive(directory, "nodiz.arj", {{"README.TXT", "x"}}));
  ASSERT_TRUE(MakeArchive(directory, "whole.zip", {{"FILE_ID.DIZ", DizLines(3)}}));
  ASSERT_TRUE(MakeArchive(directory, "whole.arj", {{"FILE_ID.DIZ", DizLines(3)}}));
  // Half of a sound archive: the zip loses the central directory's end record, which stands last
  // in the file. The whole archives do hold a description, so a failure comes from the damage and
  // not from a missing member.
  for (const char* name : {"whole.zip", "whole.arj"}) {
    const std::string content = ReadBytes(directory + "/" + name);
    std::ofstream(directory + "/cut-" + std::string(name), std::ios::binary)
        << content.substr(0, content.size() / 2);
  }
  std::ofstream(directory + "/junk.zip") << "this is no archive";
  std::ofstream(directory + "/junk.arj") << "this is no archive";
  for (const char* archive : {"nodiz.zip", "nodiz.arj", "cut-whole.zip", "cut-whole.arj",
                              "junk.zip", "junk.arj", "missing.zip", "missing.arj"}) {
    const std::set<std::string> before = Listing(directory);
    EXPECT_NE(Extract(archive), 0) << archive;
    EXPECT_EQ(Listing(directory), before) << archive;
  }
}

TEST_F(ArchiversTest, OtherArgumentsAndALinkNamedFileIdDizAreRefused) {
  // An uploaded archive could point FILE_ID.DIZ at any file of the machine.
  std::ofstream(directory + "/secret") << "not for the catalogue";
  fs::create_directories(directory + "/stage");
  fs::create_symlink(directory + "/secret", directory + "/stage/file_id.diz");
  // With -y zip stores the link itself; without it the archive would hold the content of the file
  // linked to.
  ASSERT_EQ(RunIn(directory + "/stage", {"zip", "-q", "-y", "../link.zip", "file_id.diz"}), 0);
  fs::remove_all(directory + "/stage");
  // This archive has a description, so PKUNZIP.EXE can refuse it below only for its arguments:
  // another member name, or none.
  ASSERT_TRUE(MakeArchive(directory, "good.zip", {{"FILE_ID.DIZ", "d"}}));
  const std::set<std::string> before = Listing(directory);
  EXPECT_NE(Extract("link.zip"), 0);
  EXPECT_NE(RunIn(directory, {kContrib + "PKUNZIP.EXE", "good.zip", "readme.txt"}), 0);
  EXPECT_NE(RunIn(directory, {kContrib + "PKUNZIP.EXE", "good.zip"}), 0);
  EXPECT_NE(RunIn(directory, {kContrib + "ARJ.EXE", "x", "good.arj", "file_id.diz"}), 0);
  EXPECT_EQ(Listing(directory), before);
}

TEST_F(ArchiversTest, ALinkFifoOrStreamedMemberGivesNothingAndChangesNoFile) {
  fs::create_directories(directory + "/private");
  // The file the hostile members aim at. Its private mode makes a changed permission as visible as
  // changed content.
  const std::string decoy = directory + "/private/NOTES.TXT";
  std::ofstream(decoy) << "private notes";
  ASSERT_EQ(chmod(decoy.c_str(), 0600), 0);
  ASSERT_TRUE(MakeSpecialArj(directory, "hardlink.arj", ArjSpecial::HardLink));
  ASSERT_TRUE(MakeSpecialArj(directory, "fifo.arj", ArjSpecial::Fifo));
  fs::create_directories(directory + "/stage");
  // The target is relative: from a folder one level below the test's folder it leads to the decoy.
  fs::create_symlink("../private/NOTES.TXT", directory + "/stage/file_id.diz");
  ASSERT_EQ(RunIn(directory + "/stage", {"zip", "-q", "-y", "../symlink.zip", "file_id.diz"}), 0);
  fs::remove_all(directory + "/stage");
  // zip records a member streamed from its input with the input's mode: a FIFO.
  ASSERT_TRUE(MakeZipBomb(directory, "streamed.zip", std::int64_t(1) << 30, false));

  // Unpacked by arj itself, the fixtures do what an uploader wants: the decoy becomes the
  // description and takes the archive's mode; a FIFO stands where the door reads.
  const std::string proof = directory + "/proof";
  // A second private folder for arj to work on, so that showing the harm leaves the real decoy as
  // it was.
  fs::create_directories(proof + "/private");
  std::ofstream(proof + "/private/NOTES.TXT") << "proof";
  ASSERT_EQ(chmod((proof + "/private/NOTES.TXT").c_str(), 0600), 0);
  ASSERT_EQ(RunIn(proof, {"arj", "e", "-y", "../hardlink.arj"}), 0);
  // Two links mean that the description and the notes are now one file.
  EXPECT_EQ(StateOf(proof + "/FILE_ID.DIZ").links, 2u);
  // The mask drops the file type and keeps the permission and set-id bits: 0600 has become 04777,
  // open to all and set-user-ID.
  EXPECT_EQ(StateOf(proof + "/private/NOTES.TXT").mode & 07777, 04777u);
  // Clears the name for the FIFO that the next archive puts there.
  fs::remove(proof + "/FILE_ID.DIZ");
  ASSERT_EQ(RunIn(proof, {"arj", "e", "-y", "../fifo.arj"}), 0);
  EXPECT_TRUE(S_ISFIFO(StateOf(proof + "/FILE_ID.DIZ").mode));
  fs::remove_all(proof);

  for (const char* archive : {"hardlink.arj", "fifo.arj", "symlink.zip", "streamed.zip"}) {
    const FileState before = StateOf(decoy);
    const std::set<std::string> listed = Listing(directory);
    // Disk use also shows what a listing of names misses, such as data left inside a subfolder.
    const std::uintmax_t used = DiskUse(directory);
    EXPECT_EQ(Extract(archive), 1) << archive;
    EXPECT_EQ(StateOf(decoy), before) << archive;
    EXPECT_EQ(Listing(directory), listed) << archive << ": no FILE_ID.DIZ, no folder left";
    EXPECT_EQ(DiskUse(directory), used) << archive;
  }
  // Checked once more after all four archives, against the mode set at the start and not against a
  // state read between runs.
  EXPECT_EQ(StateOf(decoy).mode & 07777, 0600u);
}

TEST_F(ArchiversTest, AZipBombGivesItsFirst64KiBAndNoMore) {
  // 1 GiB of zeros in a 1 MB archive; the member says it is a regular file.
  ASSERT_TRUE(MakeZipBomb(directory, "bomb.zip", std::int64_t(1) << 30, true));
  const std::uintmax_t used = DiskUse(directory);
  // Cutting the member short still counts as success: the door gets a description of 65536 bytes.
  EXPECT_EQ(Extract("bomb.zip"), 0);
  EXPECT_EQ(ReadBytes(directory + "/FILE_ID.DIZ"), std::string(65536, '\0'));
  // Room for the description itself and 4096 bytes more; the full gigabyte left anywhere under the
  // folder would go far past it.
  EXPECT_LE(DiskUse(directory), used + 65536 + 4096);
  EXPECT_EQ(Listing(directory), (std::set<std::string>{"FILE_ID.DIZ", "bomb.zip"}));
}

TEST_F(ArchiversTest, TheWorkFolderIsMadeInTarvexWorkAndGoesAfterwards) {
  ASSERT_TRUE(MakeArchive(directory, "three.zip", {{"FILE_ID.DIZ", DizLines(3)}}));
  ASSERT_TRUE(MakeArchive(directory, "three.arj", {{"FILE_ID.DIZ", DizLines(3)}}));
  // Only this folder is made; the second case names one that does not exist.
  fs::create_directories(directory + "/TVWORK.abcdef");
  struct Case {
    std::string work;
    int exitCode;
  };
  const Case cases[] = {
      {directory + "/TVWORK.abcdef", 0},
      {directory + "/TVWORK.gone00", 1},  // named but not there: no folder, nothing written
  };
  for (const Case& c : cases) {
    // Set in the test's own process, for the programs it starts to inherit.
    setenv("TARVEX_WORK", c.work.c_str(), 1);
    for (const char* archive : {"three.zip", "three.arj"}) {
      EXPECT_EQ(Extract(archive), c.exitCode) << archive << " in " << c.work;
      // The description must be there exactly when the run reports success.
      EXPECT_EQ(fs::exists(directory + "/FILE_ID.DIZ"), c.exitCode == 0) << archive;
      fs::remove(directory + "/FILE_ID.DIZ");
      // Holds in both cases: after a success the work folder is gone again, and with the other
      // name nothing falls back to this one.
      EXPECT_TRUE(fs::is_empty(directory + "/TVWORK.abcdef")) << archive;
    }
  }
  // Later tests in the same process would otherwise run with a work folder that has been deleted.
  unsetenv("TARVEX_WORK");
  EXPECT_EQ(Listing(directory),
            (std::set<std::string>{"TVWORK.abcdef", "three.arj", "three.zip"}));
}

}  // namespace
}  // namespace tarvex
