// contrib/PKUNZIP.EXE and contrib/ARJ.EXE over the real unzip and arj, with archives made by
// zip and arj: FILE_ID.DIZ comes out whatever its case in the archive, and nothing at all is
// written for an archive that is missing, damaged or without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "harness/archives.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using archives::DizLines;
using archives::MakeArchive;
using archives::RunIn;

const std::string kContrib = std::string(TARVEX_SOURCE_DIR) + "/contrib/";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class ArchiversTest : public ::testing::Test {
 protected:
  std::string directory;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-archivers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  // The door's command line for the archive: PKUNZIP.EXE ARCHIVE file_id.diz, or
  // ARJ.EXE e ARCHIVE file_id.diz.
  int Extract(const std::string& archive) {
    const bool zip = fs::path(archive).extension() == ".zip" ||
                     fs::path(archive).extension() == ".ZIP";
    if (zip) return RunIn(directory, {kContrib + "PKUNZIP.EXE", archive, "file_id.diz"});
    return RunIn(directory, {kContrib + "ARJ.EXE", "e", archive, "file_id.diz"});
  }
};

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
    const std::set<std::string> before = Listing(directory);
    EXPECT_EQ(Extract(c.archive), 0) << c.archive;
    EXPECT_EQ(ReadAll(directory + "/FILE_ID.DIZ"), c.diz) << c.archive;
    std::set<std::string> after = Listing(directory);
    after.erase("FILE_ID.DIZ");
    EXPECT_EQ(after, before) << c.archive << ": nothing else is written";
    fs::remove(directory + "/FILE_ID.DIZ");
  }
}

TEST_F(ArchiversTest, NoDizADamagedArchiveOrAMissingOneFailsHavingWrittenNothing) {
  ASSERT_TRUE(MakeArchive(directory, "nodiz.zip", {{"README.TXT", "x"}}));
  ASSERT_TRUE(MakeArchive(directory, "nodiz.arj", {{"README.TXT", "x"}}));
  ASSERT_TRUE(MakeArchive(directory, "whole.zip", {{"FILE_ID.DIZ", DizLines(3)}}));
  ASSERT_TRUE(MakeArchive(directory, "whole.arj", {{"FILE_ID.DIZ", DizLines(3)}}));
  for (const char* name : {"whole.zip", "whole.arj"}) {
    const std::string content = ReadAll(directory + "/" + name);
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
  ASSERT_EQ(RunIn(directory + "/stage", {"zip", "-q", "-y", "../link.zip", "file_id.diz"}), 0);
  fs::remove_all(directory + "/stage");
  ASSERT_TRUE(MakeArchive(directory, "good.zip", {{"FILE_ID.DIZ", "d"}}));
  const std::set<std::string> before = Listing(directory);
  EXPECT_NE(Extract("link.zip"), 0);
  EXPECT_NE(RunIn(directory, {kContrib + "PKUNZIP.EXE", "good.zip", "readme.txt"}), 0);
  EXPECT_NE(RunIn(directory, {kContrib + "PKUNZIP.EXE", "good.zip"}), 0);
  EXPECT_NE(RunIn(directory, {kContrib + "ARJ.EXE", "x", "good.arj", "file_id.diz"}), 0);
  EXPECT_EQ(Listing(directory), before);
}

}  // namespace
}  // namespace tarvex
