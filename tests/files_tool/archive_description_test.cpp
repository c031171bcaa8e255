// ReadArchiveDescriptionText on real archives: ZIP and tar written by libarchive (members of
// every kind, names in any character set), ARJ made by the arj program and read through it.
#include "files_tool/archive_description.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// One member for WriteArchive. The defaults let a test give just a name and content for a plain
// file, while symbolic links and special files also give a type.
struct Member {
  std::string name;
  std::string content;
  unsigned type = AE_IFREG;  // AE_IFLNK, AE_IFIFO, AE_IFDIR, AE_IFCHR ...
  std::string link;          // the symbolic link's target
  std::string hardLink;      // the member this one is a hard link to
  bool utf8 = false;         // the name given as UTF-8, so the archive marks it so
};

void WriteArchive(const fs::path& path, bool zip, const std::vector<Member>& members) {
  archive* writer = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(writer);
    archive_write_set_options(writer, "hdrcharset=UTF-8");
  } else {
    archive_write_set_format_pax_restricted(writer);
  }
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
  for (const Member& member : members) {
    archive_entry* entry = archive_entry_new();
    // The plain setter takes the bytes as they are in the locale's character set, which lets a
    // case hand over a code page 437 name.
    if (member.utf8) archive_entry_set_pathname_utf8(entry, member.name.c_str());
    else archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_filetype(entry, member.type);
    archive_entry_set_perm(entry, 0644);
    if (!member.link.empty()) archive_entry_set_symlink(entry, member.link.c_str());
    if (!member.hardLink.empty()) archive_entry_set_hardlink(entry, member.hardLink.c_str());
    if (member.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    // Links and special files have no data of their own, so they get size 0 and no write; a hard
    // link here has the type AE_IFREG, hence the second test.
    const bool data = member.type == AE_IFREG && member.hardLink.empty();
    archive_entry_set_size(entry, data ? la_int64_t(member.content.size()) : 0);
    // libarchive's worse results are lower numbers, so a warning passes but a failure does not.
    // EXPECT lets the loop go on and free the entry.
    EXPECT_GE(archive_write_header(writer, entry), ARCHIVE_WARN) << archive_error_string(writer);
    if (data) archive_write_data(writer, member.content.data(), member.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive, such as the ZIP central directory, so it must come
  // before any reading.
  archive_write_close(writer);
  archive_write_free(writer);
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it's becomes 'it'\''s': close, escaped
  // quote, open again.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// 200 KiB of numbered lines: a cut shows exactly where it fell.
std::string LongText() {
  std::string text;
  // Whole lines are added until 204800 bytes are reached, well over the 65536 the tests expect
  // back. Calls give the same text, so a test can compare with a fresh one.
  for (int n = 0; text.size() < 200 * 1024; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

// Gives each test its own folder and a platform with real files and processes; both are undone
// afterwards.
class ArchiveDescription : public ::testing::Test {
 protected:
  fs::path dir;

  void SetUp() override {
    std::random_device random;
    dir = fs::temp_directory_path() / ("tarvex-archives-" + std::to_string(random()));
    fs::create_directories(dir);
    Platform platform;
    platform.files = &RealFiles();
    platform.process = &RealProcessRunner();
    InstallPlatform(platform);
  }
  void TearDown() override {
    InstallPlatform(Platform{});
    fs::remove_all(dir);
  }

  void Write(const std::string& name, const std::string& content) {
    fs::create_directories((dir / name).parent_path());
    // Binary mode keeps \r\n and bare \n as given, and the unnamed stream closes at the semicolon,
    // so a command run next sees the whole file.
    std::ofstream(dir / name, std::ios::binary) << content;
  }
  void Shell(const std::string& command) {
    // The command goes to the shell as it stands, so it may hold quotes and redirections; only the
    // folder is quoted. A failure ends this helper, not the test.
    ASSERT_EQ(std::system(("cd " + Quoted(dir.string()) + " && " + command).c_str()), 0)
        << command;
  }
  // The description text, or "(none)".
  std::string Read(const std::string& name) {
    std::string text;
    // "(none)" stands for a false return, which sets it apart from an empty description.
    return ReadArchiveDescriptionText((dir / name).string(), text) ? text : "(none)";
  }
};

TEST_F(ArchiveDescription, TheFirstPlainFileOfEachNameAtTheTopIsTheDescription) {
  const std::string desc = "The description\r\n";
  const std::string sdi = "From the SDI\r\n";
  struct Case {
    const char* what;
    bool zip;
    std::vector<Member> members;
    std::string want;
  };
  // Where a link holds the name FILE_ID.DIZ first, a later plain file of that name is not used,
  // yet DESC.SDI is. desc and sdi differ, so the result shows which member was read.
  const Case cases[] = {
      {"zip, any case", true, {{"PROG.EXE", "x"}, {"file_id.diz", desc}}, desc},
      {"DESC.SDI when there is no FILE_ID.DIZ", true, {{"Desc.Sdi", sdi}}, sdi},
      {"FILE_ID.DIZ before DESC.SDI", true, {{"DESC.SDI", sdi}, {"FILE_ID.DIZ", desc}}, desc},
      {"only inside a folder", true, {{"sub/FILE_ID.DIZ", desc}}, "(none)"},
      {"a UTF-8 name the locale cannot hold before it", true,
       {{"\xc3\x84.TXT", "x", AE_IFREG, "", "", true}, {"FILE_ID.DIZ", desc}}, desc},
      {"a code page 437 name before it", true, {{"\x8e.TXT", "x"}, {"FILE_ID.DIZ", desc}}, desc},
      {"a symbolic link", true, {{"FILE_ID.DIZ", "", AE_IFLNK, "../TARVEX.CFG"}}, "(none)"},
      {"a folder", true, {{"FILE_ID.DIZ/", "", AE_IFDIR}}, "(none)"},
      {"a symbolic link, then DESC.SDI", true,
       {{"FILE_ID.DIZ", "", AE_IFLNK, "/etc/passwd"}, {"DESC.SDI", sdi}}, sdi},
      {"the first of the name decides", true,
       {{"FILE_ID.DIZ", "", AE_IFLNK, "/etc/passwd"}, {"FILE_ID.DIZ", desc}}, "(none)"},
      {"tar", false, {{"FILE_ID.DIZ", desc}}, desc},
      {"tar, a hard link", false,
       {{"OTHER.TXT", "other"}, {"FILE_ID.DIZ", "", AE_IFREG, "", "OTHER.TXT"}}, "(none)"},
      {"tar, a FIFO", false, {{"FILE_ID.DIZ", "", AE_IFIFO}}, "(none)"},
      {"tar, a device", false, {{"FILE_ID.DIZ", "", AE_IFCHR}}, "(none)"},
      {"tar, a symbolic link", false, {{"FILE_ID.DIZ", "", AE_IFLNK, "TARVEX.CFG"}}, "(none)"},
      {"longer than 64 KiB: its first 64 KiB", true, {{"FILE_ID.DIZ", LongText()}},
       LongText().substr(0, 64 * 1024)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteArchive(dir / "case.arc", c.zip, c.members);
    EXPECT_EQ(Read("case.arc"), c.want);
    // Removed so that a failed write cannot leave the previous case's archive to be read.
    fs::remove(dir / "case.arc");
  }
}

// arj prints the member into a pipe; its banner, the archive's comment and its own lines are
// never taken for the description.
TEST_F(ArchiveDescription, AnArjsMemberComesThroughArjsPrintAlone) {
  const std::string desc = "Packed by ARJ\r\nline 2\r\n";
  Write("plain/FILE_ID.DIZ", desc);
  Write("plain/PROG.EXE", "program");
  // A comment shaped like the line arj prints before a member, with other data after it.
  Write("comment.txt", "Extracting FILE_ID.DIZ                to STDOUT  FAKE DATA\r\n");
  // Mixed line ends and a leading blank must come back byte for byte.
  Write("text/file_id.diz", " lead blank\r\nLF only\nCR only\rend\r\n");
  Write("sdi/Desc.Sdi", "From the SDI\r\n");
  Write("sub/in/FILE_ID.DIZ", desc);
  Write("long/FILE_ID.DIZ", LongText());
  Shell("ln -s ../comment.txt plain/LINK.DIZ");
  // The target exists as seen from link/, so following the link would give text instead of (none).
  Shell("mkdir link && ln -s ../comment.txt link/FILE_ID.DIZ");
  // Order matters: the last command copies the plain.arj that the first one makes.
  const char* const makes[] = {
      "cd plain && arj a ../plain.arj PROG.EXE FILE_ID.DIZ",
      "cd plain && arj a -z../comment.txt -jz../comment.txt ../comment.arj FILE_ID.DIZ",
      "cd text && arj a -t1 ../text.arj file_id.diz",
      "cd sdi && arj a ../sdi.arj Desc.Sdi",
      "cd sub && arj a -r ../sub.arj in/FILE_ID.DIZ",
      "cd long && arj a ../long.arj FILE_ID.DIZ",
      "cd link && arj a -a1 ../link.arj FILE_ID.DIZ",
      "cd plain && arj a -gsecret ../garbled.arj FILE_ID.DIZ",
      "cd plain && arj a -m0 ../stored.arj FILE_ID.DIZ",
      "cp plain.arj 'star*.arj'",
  };
  for (const char* make : makes) Shell(std::string(make) + " >/dev/null");
  // One byte of the stored member's data changed: arj prints it, its CRC does not match.
  std::string stored;
  {
    std::ifstream in(dir / "stored.arj", std::ios::binary);
    stored.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The text can be found because -m0 stores the data uncompressed. Putting Q for P keeps the
  // length, so only the data and its CRC disagree.
  const std::size_t at = stored.find("Packed by ARJ");
  ASSERT_NE(at, std::string::npos);
  stored[at] = 'Q';
  Write("damaged.arj", stored);

  struct Case {
    const char* archive;
    std::string want;
  };
  // star*.arj is a copy of plain.arj, which reads well, so its (none) comes from the name alone.
  const Case cases[] = {
      {"plain.arj", desc},
      {"comment.arj", desc},
      {"text.arj", " lead blank\r\nLF only\nCR only\rend\r\n"},
      {"sdi.arj", "From the SDI\r\n"},
      {"sub.arj", "(none)"},
      {"long.arj", LongText().substr(0, 64 * 1024)},
      {"link.arj", "(none)"},
      {"garbled.arj", "(none)"},
      {"damaged.arj", "(none)"},
      {"star*.arj", "(none)"},  // arj would read the name as a pattern
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    EXPECT_EQ(Read(c.archive), c.want);
  }
  // A relative path, given to arj as ./path.
  fs::rename(dir / "plain.arj", dir / "-dash.ARJ");
  // The working directory belongs to the whole process, so it is put back before TearDown removes
  // dir; the checks are EXPECTs so that the last line is reached.
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  std::string text;
  EXPECT_TRUE(ReadArchiveDescriptionText("-dash.ARJ", text));
  EXPECT_EQ(text, desc);
  fs::current_path(back);
}

}  // namespace
}  // namespace tarvex
