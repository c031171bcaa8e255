#pragma once
// Real archives for tests, made by zip and arj themselves: a folder of members packed into a
// ZIP or an ARJ. Programs are run without a shell; the exit code is the program's (-1 when it
// could not be run, 1000 + n when signal n stopped it).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::archives {

// Runs argv in the folder, standard input from /dev/null, the output into /dev/null.
inline int RunIn(const std::string& folder, const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

using Members = std::vector<std::pair<std::string, std::string>>;  // name, content

// The archive (its name ending in .zip or .arj, any case) made in the folder from the members,
// which are written there first and removed afterwards. True when the archiver succeeded.
inline bool MakeArchive(const std::string& folder, const std::string& archive,
                        const Members& members) {
  namespace fs = std::filesystem;
  const std::string stage = folder + "/stage-" + fs::path(archive).filename().string();
  fs::create_directories(stage);
  std::vector<std::string> names;
  for (const auto& [name, content] : members) {
    fs::create_directories(fs::path(stage + "/" + name).parent_path());
    std::ofstream(stage + "/" + name, std::ios::binary) << content;
    names.push_back(name);
  }
  const std::string target = fs::absolute(folder + "/" + archive).string();
  std::string extension = fs::path(archive).extension().string();
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> argv;
  if (extension == ".zip")
    argv = {"zip", "-q", "-X", target};
  else
    argv = {"arj", "a", "-y", target};
  argv.insert(argv.end(), names.begin(), names.end());
  const bool made = RunIn(stage, argv) == 0;
  fs::remove_all(stage);
  return made;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What a hostile archive could change about a file: its mode, its links, its bytes.
struct FileState {
  unsigned mode = 0;
  std::uintmax_t links = 0;
  std::string content;
  bool operator==(const FileState&) const = default;
};

inline FileState StateOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return {};
  // Only a regular file is read: opening a FIFO would wait for a writer.
  return {unsigned(info.st_mode), std::uintmax_t(info.st_nlink),
          S_ISREG(info.st_mode) ? ReadBytes(path) : ""};
}

// Bytes the folder and everything below it take on the disk.
inline std::uintmax_t DiskUse(const std::string& folder) {
  std::uintmax_t used = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) == 0) used += std::uintmax_t(info.st_blocks) * 512;
  }
  return used;
}

// What arj stores for a Unix file that is not a plain one.
enum class ArjSpecial { HardLink, Fifo };

// An ARJ made by arj from a staged member FILE_ID.DIZ that is a hard link to linkTarget (a
// path relative to the folder the archive is unpacked in, given mode 04777 in the archive) or a
// FIFO: what an uploader packs on any Unix. The link's target is taken out of the archive
// again, so that unpacking links FILE_ID.DIZ to whatever file of that name lies there.
inline bool MakeSpecialArj(const std::string& folder, const std::string& archive, ArjSpecial kind,
                           const std::string& linkTarget = "private/NOTES.TXT") {
  namespace fs = std::filesystem;
  const std::string stage = folder + "/stage-" + archive;
  fs::create_directories(stage);
  const std::string target = fs::absolute(folder + "/" + archive).string();
  bool made = false;
  if (kind == ArjSpecial::HardLink) {
    fs::create_directories(fs::path(stage + "/" + linkTarget).parent_path());
    WriteBytes(stage + "/" + linkTarget, "staged");
    made = chmod((stage + "/" + linkTarget).c_str(), 04777) == 0 &&
           link((stage + "/" + linkTarget).c_str(), (stage + "/FILE_ID.DIZ").c_str()) == 0 &&
           RunIn(stage, {"arj", "a", "-y", "-a1", target, linkTarget, "FILE_ID.DIZ"}) == 0 &&
           RunIn(stage, {"arj", "d", "-y", target, linkTarget}) == 0;
  } else {
    made = mkfifo((stage + "/FILE_ID.DIZ").c_str(), 0644) == 0 &&
           RunIn(stage, {"arj", "a", "-y", "-a1", target, "FILE_ID.DIZ"}) == 0;
  }
  fs::remove_all(stage);
  return made;
}

// A zip64 archive whose one member file_id.diz is `bytes` zeros, made by zip from a stream of
// them (so that nothing of that size is ever on the disk). zip records the member with the mode
// of its input, a FIFO; with regularMode the archive's central directory then says 0644
// regular file instead, as a bomb packed from a sparse file would.
inline bool MakeZipBomb(const std::string& folder, const std::string& archive, std::int64_t bytes,
                        bool regularMode) {
  const std::string made = "head -c " + std::to_string(bytes) +
                           " /dev/zero | zip -q -1 -fz '" + archive +
                           "' - && printf '@ -\\n@=file_id.diz\\n' | zipnote -w '" + archive + "'";
  if (RunIn(folder, {"sh", "-c", made}) != 0) return false;
  if (!regularMode) return true;
  std::string zip = ReadBytes(folder + "/" + archive);
  const std::size_t entry = zip.find(std::string("PK\x01\x02", 4));
  if (entry == std::string::npos || entry + 42 > zip.size()) return false;
  const std::uint32_t attributes = 0100644u << 16;  // external attributes: the Unix mode above
  for (int i = 0; i < 4; ++i) zip[entry + 38 + std::size_t(i)] = char(attributes >> (8 * i));
  WriteBytes(folder + "/" + archive, zip);
  return true;
}

// An ARJ with `count` members before its FILE_ID.DIZ, which arj walks one header at a time: a
// listing of it keeps arj busy for seconds. Made from an arj archive of one small member and
// FILE_ID.DIZ by repeating the small member's block (header, CRC, data) as it stands.
inline bool MakeSlowArj(const std::string& folder, const std::string& archive, int count,
                        const std::string& diz) {
  if (!MakeArchive(folder, archive, {{"X.TXT", "x"}, {"FILE_ID.DIZ", diz}})) return false;
  const std::string arj = ReadBytes(folder + "/" + archive);
  auto word = [&](std::size_t at) { return std::size_t(std::uint8_t(arj[at])) |
                                           std::size_t(std::uint8_t(arj[at + 1])) << 8; };
  // A block: 60 EA, the basic header's size, the header, its CRC, extended headers (each with
  // its size, none here), then the member's data, whose size the header holds at offset 12.
  auto blockEnd = [&](std::size_t at, bool member) {
    std::size_t end = at + 4 + word(at + 2) + 4;
    while (end + 2 <= arj.size() && word(end) != 0) end += 2 + word(end) + 4;
    end += 2;
    if (member)
      end += std::size_t(std::uint8_t(arj[at + 16])) | std::size_t(std::uint8_t(arj[at + 17])) << 8 |
             std::size_t(std::uint8_t(arj[at + 18])) << 16 |
             std::size_t(std::uint8_t(arj[at + 19])) << 24;
    return end;
  };
  if (arj.size() < 4 || arj[0] != '\x60') return false;
  const std::size_t first = blockEnd(0, false);
  const std::size_t second = blockEnd(first, true);
  if (second > arj.size()) return false;
  const std::string small = arj.substr(first, second - first);
  std::string slow = arj.substr(0, first);
  slow.reserve(arj.size() + small.size() * std::size_t(count));
  for (int i = 0; i < count; ++i) slow += small;
  slow += arj.substr(second);
  WriteBytes(folder + "/" + archive, slow);
  return true;
}

// A FILE_ID.DIZ of that many lines "Line 1", "Line 2", ... ended by CR LF; a line of width
// characters (when not 0) stands in place of line 2.
inline std::string DizLines(int count, int width = 0) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += (i == 2 && width > 0 ? std::string(std::size_t(width), 'w')
                                 : "Line " + std::to_string(i)) + "\r\n";
  return text;
}

}  // namespace tarvex::archives
