#include "files_tool/archive_description.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/work_folder.h"

namespace tarvex {

namespace {

// A description is a few hundred bytes; more is never read, whatever the entry claims.
constexpr std::size_t kMostRead = 64 * 1024;

// Names inside archives are matched as DOS matched them: a-z and A-Z alike.
bool SameNameNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

// The entry's name as the archive spells it, without a leading "./".
std::string EntryName(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  std::string text = name ? name : "";
  if (text.rfind("./", 0) == 0) text = text.substr(2);
  return text;
}

std::string ReadEntry(archive* reader) {
  std::string data;
  char block[8192];
  while (data.size() < kMostRead) {
    la_ssize_t got = archive_read_data(reader, block, sizeof block);
    if (got <= 0) break;
    data.append(block, std::size_t(got));
  }
  return data.substr(0, kMostRead);
}

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// How long arj may take over one archive: a damaged one can send it into a loop.
constexpr const char* kArjSeconds = "60";

bool IsArjName(const std::string& path) {
  const std::string name = NameOf(path);
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && SameNameNoCase(name.substr(dot + 1), "ARJ");
}

// The program on PATH, "" when it is not there.
std::string ProgramOnPath(const std::string& name) {
  const std::string path = GetEnvironment("PATH");
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t end = path.find(':', from);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(from, end - from);
    from = end + 1;
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + name;
    FileAttributes attributes;
    if (TheFiles().Attributes(candidate, attributes) == 0 && !attributes.directory &&
        (attributes.permissions & 0111) != 0)
      return candidate;
  }
  return "";
}

// arj matches names with their case; these patterns take FILE_ID.DIZ and DESC.SDI in any case
// (and, rarely, another name of that shape, which is never read). With -p they are matched
// against the whole stored path, so a member inside a folder is not taken.
std::vector<std::string> ArjPatterns() {
  std::vector<std::string> patterns;
  for (const char* stem : {"????_??.", "????."}) {
    const std::string extension = stem[4] == '_' ? "diz" : "sdi";
    for (int cases = 0; cases < 8; ++cases) {
      std::string pattern = stem;
      for (int i = 0; i < 3; ++i)
        pattern += (cases >> i & 1) ? char(extension[std::size_t(i)] - 'a' + 'A')
                                    : extension[std::size_t(i)];
      patterns.push_back(pattern);
    }
  }
  return patterns;
}

// A plain file of the work folder, at most kMostRead bytes of it; false for a link or a folder
// (arj restores links as links).
bool ReadUnpacked(const std::string& path, std::string& data) {
  std::string target;
  FileAttributes attributes;
  if (TheFiles().LinkTarget(path, target) != 0 || target != path) return false;
  if (TheFiles().Attributes(path, attributes) != 0 || attributes.directory) return false;
  FileHandle file;
  if (TheFiles().Open(path, OpenMode::Read, file) != 0) return false;
  char block[8192];
  std::size_t got = 0;
  int error = 0;
  while (data.size() < kMostRead &&
         (error = TheFiles().Read(file, block, sizeof block, got)) == 0 && got > 0)
    data.append(block, got);
  TheFiles().Close(file);
  data = data.substr(0, kMostRead);
  return error == 0;
}

// libarchive reads no ARJ: the arj program unpacks the description files into a private work
// folder, as the door's ARJ.EXE does. No shell sees the path, and a relative one is given as
// "./path", so a name beginning with "-" or "!" stays a file name. coreutils' timeout ends an
// arj that runs too long.
bool ReadArjDescription(const std::string& path, DescriptionLines& lines) {
  ProcessRunner* runner = ThePlatform().process;
  const std::string arj = ProgramOnPath("arj");
  const std::string timeout = ProgramOnPath("timeout");
  if (!runner || arj.empty() || timeout.empty()) return false;
  std::string work;
  if (MakeWorkFolder(work) != 0) return false;
  std::vector<std::string> arguments = {"-k", "5", kArjSeconds, arj, "e", "-y", "-p",
                                        path.rfind('/', 0) == 0 ? path : "./" + path,
                                        work + "/"};
  for (const std::string& pattern : ArjPatterns()) arguments.push_back(pattern);
  const ProgramResult result = runner->Run(timeout, arguments, nullptr);
  std::vector<std::string> names;
  bool found = false;
  if (result.startError == 0 && TheFiles().ListDirectory(work, names) == 0) {
    for (const char* wanted : {"FILE_ID.DIZ", "DESC.SDI"}) {
      for (const std::string& name : names) {
        std::string data;
        if (!SameNameNoCase(name, wanted) || !ReadUnpacked(work + "/" + name, data)) continue;
        lines = DescriptionFromDiz(data);
        found = true;
        break;
      }
      if (found) break;
    }
  }
  RemoveWorkFolder(work);
  return found;
}

}  // namespace

bool ReadArchiveDescription(const std::string& path, DescriptionLines& lines) {
  if (IsArjName(path)) return ReadArjDescription(path, lines);
  Reader reader(archive_read_new(), archive_read_free);
  if (!reader) return false;
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
    return false;
  std::string sdi;
  bool haveSdi = false;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    const std::string name = EntryName(entry);
    if (SameNameNoCase(name, "FILE_ID.DIZ")) {
      lines = DescriptionFromDiz(ReadEntry(reader.get()));
      return true;
    }
    if (!haveSdi && SameNameNoCase(name, "DESC.SDI")) {
      sdi = ReadEntry(reader.get());
      haveSdi = true;
    }
  }
  if (haveSdi) lines = DescriptionFromDiz(sdi);
  return haveSdi;
}

}  // namespace tarvex
