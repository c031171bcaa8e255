// The built tarvex-files on archives an uploader made hostile: ARJ members that arj would
// restore as a hard link to a file of the door directory or as a FIFO, a ZIP whose FILE_ID.DIZ
// inflates to gigabytes, and ZIPs whose member names the C locale cannot hold. Every archive is
// made here, by arj and zip or byte by byte, and checked to be what it claims.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "e2e/catalogue_files.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xFF);
}

std::uint32_t Get(const std::string& in, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | std::uint8_t(in[at + std::size_t(i)]);
  return value;
}

// arj 3.10 stores every Unix special file with file type 6 and says which kind it is in the
// type bits (the top three) of a byte of its "U" extended header: 0 a FIFO, 1 a hard link, 2 a
// symbolic link. The member's first extended header gets the kind given and its CRC again.
enum class Special { Fifo = 0, HardLink = 1, SymbolicLink = 2 };

void SetSpecialKind(std::string& arj, Special kind) {
  std::size_t at = 0;
  for (int header = 0; header < 2; ++header) {
    ASSERT_EQ(Get(arj, at, 2), 0xEA60u);
    const std::size_t basic = Get(arj, at + 2, 2);
    at += 4 + basic + 4;
    if (header == 0) ASSERT_EQ(Get(arj, at, 2), 0u);  // the archive header has none
    if (header == 0) at += 2;
  }
  const std::size_t size = Get(arj, at, 2);
  ASSERT_GE(size, 3u);
  ASSERT_EQ(arj[at + 2], 'U');
  char& type = arj[at + 4];
  type = char((std::uint8_t(type) & 0x1F) | unsigned(kind) << 5);
  const std::uint32_t crc =
      std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(arj.data() + at + 2), uInt(size)));
  for (int i = 0; i < 4; ++i) arj[at + 2 + size + std::size_t(i)] = char(crc >> (8 * i) & 0xFF);
}

// Raw deflate of the bytes, ended by a full flush: a piece that stands alone, so copies of it
// can follow one another.
std::string DeflatedPiece(const std::string& input) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, uLong(input.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = uInt(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FULL_FLUSH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A zip64 ZIP whose one member, FILE_ID.DIZ, is a line of text and then `mebibytes` MiB of
// zeros: one deflated MiB of zeros written again and again, a few MB on disk.
std::uint64_t WriteZipBomb(const fs::path& path, const std::string& line, int mebibytes) {
  const std::string zeros(1 << 20, '\0');
  const std::string zeroPiece = DeflatedPiece(zeros);
  std::string data = DeflatedPiece(line);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(line.data()), uInt(line.size()));
  const uLong zeroCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
  for (int n = 0; n < mebibytes; ++n) {
    data += zeroPiece;
    crc = crc32_combine(crc, zeroCrc, z_off_t(zeros.size()));
  }
  data += std::string("\x03\x00", 2);  // the final block, empty
  const std::uint64_t size = line.size() + std::uint64_t(mebibytes) * zeros.size();
  const std::string name = "FILE_ID.DIZ";
  const unsigned date = (1995 - 1980) << 9 | 3 << 5 | 5;
  std::string zip;
  auto common = [&](bool central) {
    if (central) Put(zip, 3 << 8 | 45, 2);  // made by Unix, version 4.5
    Put(zip, 45, 2);
    Put(zip, 0, 2);
    Put(zip, 8, 2);  // deflated
    Put(zip, 0, 2);
    Put(zip, date, 2);
    Put(zip, crc, 4);
    Put(zip, 0xFFFFFFFF, 4);
    Put(zip, 0xFFFFFFFF, 4);
    Put(zip, name.size(), 2);
    Put(zip, 20, 2);
  };
  auto zip64Sizes = [&] {
    Put(zip, 1, 2);
    Put(zip, 16, 2);
    Put(zip, size, 8);
    Put(zip, data.size(), 8);
  };
  Put(zip, 0x04034b50, 4);
  common(false);
  zip += name;
  zip64Sizes();
  zip += data;
  const std::uint64_t centralAt = zip.size();
  Put(zip, 0x02014b50, 4);
  common(true);
  Put(zip, 0, 2);                    // comment
  Put(zip, 0, 2);                    // disk
  Put(zip, 0, 2);                    // internal attributes
  Put(zip, std::uint64_t(0100644) << 16, 4);
  Put(zip, 0, 4);                    // the local header's offset
  zip += name;
  zip64Sizes();
  const std::uint64_t centralSize = zip.size() - centralAt;
  const std::uint64_t endAt = zip.size();
  struct Field {
    std::uint64_t value;
    int bytes;
  };
  // The zip64 end record (its size, versions, disks, entries on this disk and in all, the
  // central directory's size and place), its locator (disk, place, disks), then the end record
  // (disks, entries, the central directory's size and place, comment).
  const Field ends[] = {
      {0x06064b50, 4}, {44, 8}, {45, 2}, {45, 2}, {0, 4}, {0, 4}, {1, 8}, {1, 8},
      {centralSize, 8}, {centralAt, 8},
      {0x07064b50, 4}, {0, 4}, {endAt, 8}, {1, 4},
      {0x06054b50, 4}, {0, 4}, {1, 2}, {1, 2}, {centralSize, 4}, {centralAt, 4}, {0, 2},
  };
  for (const Field& field : ends) Put(zip, field.value, field.bytes);
  WriteFile(path, zip);
  return size;
}

// Marks every name of a ZIP written by zip(1) (no archive comment) as UTF-8, in the central
// directory and in the local headers, as Windows and macOS zippers do.
void MarkNamesUtf8(std::string& zip) {
  const std::size_t end = zip.size() - 22;
  ASSERT_EQ(Get(zip, end, 4), 0x06054b50u);
  std::size_t at = Get(zip, end + 16, 4);
  for (std::uint32_t n = Get(zip, end + 10, 2); n > 0; --n) {
    ASSERT_EQ(Get(zip, at, 4), 0x02014b50u);
    zip[at + 9] = char(zip[at + 9] | 0x08);
    zip[Get(zip, at + 42, 4) + 7] = char(zip[Get(zip, at + 42, 4) + 7] | 0x08);
    at += 46 + Get(zip, at + 28, 2) + Get(zip, at + 30, 2) + Get(zip, at + 32, 2);
  }
}

struct FileState {
  unsigned mode = 0;
  std::uint64_t links = 0;
  std::int64_t modified = 0;
  std::string content;
  bool operator==(const FileState&) const = default;
};

FileState StateOf(const fs::path& path) {
  struct stat facts {};
  FileState state;
  if (lstat(path.c_str(), &facts) != 0) return state;
  state.mode = facts.st_mode;
  state.links = facts.st_nlink;
  state.modified = facts.st_mtime;
  if (S_ISREG(facts.st_mode)) state.content = ReadFile(path);
  return state;
}

// Every path under the folder with what it takes on disk.
std::vector<std::string> Tree(const fs::path& folder, std::uint64_t& blocks) {
  std::vector<std::string> names;
  blocks = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
    struct stat facts {};
    if (lstat(entry.path().c_str(), &facts) == 0) blocks += std::uint64_t(facts.st_blocks);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class HostileArchivesTest : public ::testing::Test {
 protected:
  fs::path dir;  // the door directory; its tmp is the tool's TMPDIR

  void SetUp() override {
    std::random_device random;
    dir = fs::temp_directory_path() / ("tarvex-hostile-" + std::to_string(random()));
    fs::create_directories(dir / "tmp");
  }
  void TearDown() override { fs::remove_all(dir); }

  void Shell(const std::string& command) {
    ASSERT_EQ(std::system(("cd " + Quoted(dir.string()) + " && " + command).c_str()), 0)
        << command;
  }

  // The tool in the C locale with a hang guard; its exit code (124: it did not finish).
  int Tool(const std::vector<std::string>& arguments, std::string& errors) {
    std::string command = "cd " + Quoted(dir.string()) + " && env LANG=C LC_ALL=C TMPDIR=" +
                          Quoted((dir / "tmp").string()) + " timeout -k 1 30 " +
                          Quoted(std::string(TARVEX_BINARY_DIR) + "/tarvex-files");
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
    command += " >/dev/null 2>" + Quoted(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    errors = ReadFile(err);
    fs::remove(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<FileRecord> Catalogue() const { return e2e::CatalogueRecords(dir.string()); }

  // The archive catalogued by add, add --dir and import (from a FILES.BBS naming it without a
  // description), each into a fresh catalogue: the record of the archive each time.
  std::vector<FileRecord> AddedThreeWays(const std::string& archive) {
    WriteFile(dir / "area" / "FILES.BBS", archive + "\r\n");
    std::vector<FileRecord> found;
    const std::vector<std::vector<std::string>> ways = {
        {"add", "area/" + archive}, {"add", "--dir", "area"}, {"import", "area/FILES.BBS"}};
    for (const auto& way : ways) {
      SCOPED_TRACE(way[0] + " " + way[1]);
      fs::remove(dir / "TARVEX.DAT");
      std::string errors;
      EXPECT_EQ(Tool(way, errors), 0) << errors;
      for (const FileRecord& record : Catalogue())
        if (record.name == archive) found.push_back(record);
    }
    fs::remove(dir / "TARVEX.DAT");
    fs::remove(dir / "area" / "FILES.BBS");
    EXPECT_EQ(found.size(), 3u);
    return found;
  }

  // An ARJ made by arj from a symbolic link FILE_ID.DIZ -> decoy.txt, then turned into the kind
  // given. The staging decoy is 0600, so arj, restoring a hard link to the door's decoy, would
  // also give that file mode 0600.
  std::string SpecialArj(Special kind) {
    fs::create_directories(dir / "stage");
    WriteFile(dir / "stage" / "decoy.txt", "staging decoy\r\n");
    fs::permissions(dir / "stage" / "decoy.txt", fs::perms(0600));
    fs::create_symlink("decoy.txt", dir / "stage" / "FILE_ID.DIZ");
    Shell("cd stage && arj a -a1 ../made.arj FILE_ID.DIZ >/dev/null");
    std::string arj = ReadFile(dir / "made.arj");
    SetSpecialKind(arj, kind);
    fs::remove_all(dir / "stage");
    fs::remove(dir / "made.arj");
    return arj;
  }
};

TEST_F(HostileArchivesTest, AnArjMemberThatArjWouldMakeALinkOrAFifoGivesNoDescriptionAndTouchesNothing) {
  struct Case {
    const char* what;
    Special kind;
  } cases[] = {
      {"hard link", Special::HardLink}, {"FIFO", Special::Fifo}, {"symbolic link", Special::SymbolicLink}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string arj = SpecialArj(c.kind);

    // What arj itself makes of the member, unpacking it beside a decoy of mode 0644.
    WriteFile(dir / "check" / "decoy.txt", "check decoy\r\n");
    fs::permissions(dir / "check" / "decoy.txt", fs::perms(0644));
    WriteFile(dir / "check" / "HOSTILE.ARJ", arj);
    Shell("cd check && timeout 10 arj e -y HOSTILE.ARJ FILE_ID.DIZ >/dev/null");
    const FileState made = StateOf(dir / "check" / "FILE_ID.DIZ");
    if (c.kind == Special::HardLink) {
      EXPECT_EQ(made.links, 2u);
      EXPECT_EQ(StateOf(dir / "check" / "decoy.txt").mode & 07777, 0600u);
    }
    if (c.kind == Special::Fifo) EXPECT_TRUE(S_ISFIFO(made.mode));
    if (c.kind == Special::SymbolicLink) EXPECT_TRUE(S_ISLNK(made.mode));
    fs::remove_all(dir / "check");

    WriteFile(dir / "decoy.txt", "door decoy\r\n");
    fs::permissions(dir / "decoy.txt", fs::perms(0644));
    Shell("touch -d '2001-02-03 04:05' decoy.txt");
    WriteFile(dir / "area" / "HOSTILE.ARJ", arj);
    const FileState decoy = StateOf(dir / "decoy.txt");
    std::uint64_t blocks = 0;
    const std::vector<std::string> before = Tree(dir, blocks);

    for (const FileRecord& record : AddedThreeWays("HOSTILE.ARJ"))
      for (const std::string& line : record.description) EXPECT_EQ(line, "");
    EXPECT_TRUE(StateOf(dir / "decoy.txt") == decoy) << "the decoy's mode, links, time or content";
    EXPECT_EQ(Tree(dir, blocks), before) << "something was left on disk";
    fs::remove_all(dir / "area");
    fs::remove(dir / "decoy.txt");
  }
}

TEST_F(HostileArchivesTest, AZipBombGivesItsFirstLineAndNothingGrowsOnDisk) {
  // 3 GiB of zeros after the first line.
  const std::uint64_t size = WriteZipBomb(dir / "area" / "BOMB.ZIP", "Zeros follow\r\n", 3 * 1024);
  Shell("unzip -l area/BOMB.ZIP | grep -q '" + std::to_string(size) + "'");
  EXPECT_LT(fs::file_size(dir / "area" / "BOMB.ZIP"), 8u << 20);
  std::uint64_t blocksBefore = 0, blocksAfter = 0;
  const std::vector<std::string> before = Tree(dir, blocksBefore);
  for (const FileRecord& record : AddedThreeWays("BOMB.ZIP"))
    EXPECT_EQ(record.description[0], "Zeros follow");
  EXPECT_EQ(Tree(dir, blocksAfter), before);
  EXPECT_LT(blocksAfter, blocksBefore + 2048) << "more than a MiB more on disk";
}

TEST_F(HostileArchivesTest, MemberNamesTheLocaleCannotHoldDoNotHideTheDescription) {
  WriteFile(dir / "stage" / "\x8e.TXT", "code page 437\r\n");
  WriteFile(dir / "stage" / "\xc3\x84.TXT", "UTF-8\r\n");
  WriteFile(dir / "stage" / "file_id.diz", "Found after them\r\n");
  fs::create_directories(dir / "area");
  Shell("cd stage && LC_ALL=C zip -q ../area/CP437.ZIP \"$(printf '\\216.TXT')\" file_id.diz");
  Shell("cd stage && LC_ALL=C zip -q ../area/UTF8.ZIP \"$(printf '\\303\\204.TXT')\" file_id.diz");
  std::string utf8 = ReadFile(dir / "area" / "UTF8.ZIP");
  MarkNamesUtf8(utf8);
  WriteFile(dir / "area" / "UTF8.ZIP", utf8);
  Shell("unzip -Z1 area/UTF8.ZIP | head -1 | grep -q '\\.TXT$'");
  std::string errors;
  ASSERT_EQ(Tool({"add", "area/CP437.ZIP", "area/UTF8.ZIP"}, errors), 0) << errors;
  const std::vector<FileRecord> records = Catalogue();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].description[0], "Found after them");
  EXPECT_EQ(records[1].description[0], "Found after them");
}

}  // namespace
}  // namespace tarvex
