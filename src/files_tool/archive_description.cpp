#include "files_tool/archive_description.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "files_tool/arj_headers.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

// A description is a few hundred bytes; more is never read, whatever the member claims.
constexpr std::size_t kMostRead = 64 * 1024;
// What arj prints around the member besides it: its banner, the archive's name and dates, the
// member's line and the count at the end, a few hundred bytes.
constexpr std::size_t kArjChatter = 4096;
// How long arj may take over one archive: a damaged one can send it into a loop.
constexpr int kArjMs = 60 * 1000;
// libarchive asks to be called again after a header it could not read; a damaged archive is
// not given that chance for ever.
constexpr int kMostRetries = 16;

const char* const kDescriptionNames[] = {"FILE_ID.DIZ", "DESC.SDI"};

// Names inside archives are matched as DOS matched them: a-z and A-Z alike, byte by byte.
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

// The entry's name as the archive stores it, without a leading "./". The tool never sets a
// locale, so libarchive hands over the bytes of a name whose archive names no character set,
// and a name the archive marks as UTF-8 in UTF-8 (its warning that the locale cannot hold it
// is no matter here). A name it cannot give at all is nobody's.
std::string EntryName(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  if (!name) name = archive_entry_pathname_utf8(entry);
  std::string text = name ? name : "";
  if (text.rfind("./", 0) == 0) text = text.substr(2);
  return text;
}

// Only a file's own bytes are a description: never what a link, a device or a FIFO stands for.
bool IsPlainEntry(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) &&
         !archive_entry_symlink(entry);
}

std::string ReadEntry(archive* reader) {
  std::string data;
  char block[8192];
  while (data.size() < kMostRead) {
    const std::size_t room = std::min(sizeof block, kMostRead - data.size());
    la_ssize_t got = archive_read_data(reader, block, room);
    if (got <= 0) break;
    data.append(block, std::size_t(got));
  }
  return data;
}

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// The first top-level member of each description name decides for that name: when it is no
// plain file, that name gives nothing.
bool ReadLibarchiveDescription(const std::string& path, std::string& text) {
  Reader reader(archive_read_new(), archive_read_free);
  if (!reader) return false;
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  // Opened as a regular file only, and handed to libarchive open: a name swapped for a FIFO
  // since the caller's look can block nothing.
  FileHandle file;
  FileKind kind;
  if (OpenRegularFile(path, file, kind) != 0) return false;
  struct Closer {
    FileHandle& file;
    ~Closer() { TheFiles().Close(file); }
  } closer{file};
  if (archive_read_open_fd(reader.get(), file.fd, 64 * 1024) != ARCHIVE_OK) return false;
  bool seen[2] = {false, false};
  std::string sdi;
  bool haveSdi = false;
  archive_entry* entry = nullptr;
  for (int retries = 0;;) {
    // A warning (a name the locale cannot hold, an attribute not understood) still gives the
    // entry; only the end or a fatal error ends the archive.
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) break;
    if (status == ARCHIVE_RETRY) {
      if (++retries > kMostRetries) break;
      continue;
    }
    retries = 0;
    const std::string name = EntryName(entry);
    for (int n = 0; n < 2; ++n) {
      if (seen[n] || !SameNameNoCase(name, kDescriptionNames[n])) continue;
      seen[n] = true;
      if (!IsPlainEntry(entry)) continue;
      if (n == 0) {
        text = ReadEntry(reader.get());
        return true;
      }
      sdi = ReadEntry(reader.get());
      haveSdi = true;
    }
  }
  if (haveSdi) text = sdi;
  return haveSdi;
}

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

// arj takes * and ? in an archive's name as a pattern for several archives, and a path with a
// line end would let a name pass for arj's own lines.
bool ArjCanBeGiven(const std::string& path) {
  for (char c : path)
    if (c == '*' || c == '?' || static_cast<std::uint8_t>(c) < 0x20 || c == 0x7f) return false;
  return !path.empty();
}

// arj prints its banner, the archive's name and dates, then "Extracting NAME" (padded to 26)
// " to STDOUT  ", the member's bytes right after it, and "OK". The archive's comments are not
// shown (-ja1) and ARJ_SW is not read (-+), so nothing before that line comes from the archive
// but its name, which holds no line end: the first such line is the member's. A member that
// fits is taken only when its bytes match its CRC; of a longer one the first kMostRead bytes.
bool TakePrintedMember(const ProgramOutput& output, const ArjMember& member, std::string& text) {
  std::string line = "\nExtracting " + member.name;
  if (member.name.size() < 26) line.append(26 - member.name.size(), ' ');
  line += " to STDOUT  ";
  const std::size_t at = output.printed.find(line);
  if (output.result.startError != 0 || at == std::string::npos) return false;
  const std::size_t from = at + line.size();
  const std::size_t wanted = std::min<std::size_t>(member.originalSize, kMostRead);
  if (output.printed.size() - from < wanted) return false;
  text = output.printed.substr(from, wanted);
  return member.originalSize > kMostRead || Crc32(text.data(), text.size()) == member.crc;
}

// libarchive reads no ARJ. The headers say which member is the description and whether it is a
// plain file; arj prints that one member (p) into a pipe, nothing is unpacked, and arj is
// stopped once enough is read or its time is up. No shell sees the path, and a relative one is
// given as "./path", so that a name beginning with "-" or "!" stays a file name.
bool ReadArjDescription(const std::string& path, std::string& text) {
  ProcessRunner* runner = ThePlatform().process;
  std::vector<ArjMember> members;
  if (!runner || !ArjCanBeGiven(path) || !ReadArjMembers(path, members)) return false;
  const std::string arj = ProgramOnPath("arj");
  if (arj.empty()) return false;
  for (const char* wanted : kDescriptionNames) {
    const ArjMember* member = nullptr;
    for (const ArjMember& candidate : members)
      if (SameNameNoCase(candidate.name, wanted)) {
        member = &candidate;
        break;
      }
    if (!member || !IsPlainArjFile(*member)) continue;
    // -p matches the whole stored path, so a member of that name inside a folder is not printed.
    const ProgramOutput output = runner->RunForOutput(
        arj,
        {"p", "-i", "-ja1", "-+", "-y", "-p", path.rfind('/', 0) == 0 ? path : "./" + path,
         member->name},
        kMostRead + kArjChatter, kArjMs);
    if (TakePrintedMember(output, *member, text)) return true;
  }
  return false;
}

}  // namespace

bool ReadArchiveDescriptionText(const std::string& path, std::string& text) {
  text.clear();
  return IsArjName(path) ? ReadArjDescription(path, text) : ReadLibarchiveDescription(path, text);
}

bool ReadArchiveDescription(const std::string& path, DescriptionLines& lines) {
  std::string text;
  if (!ReadArchiveDescriptionText(path, text)) return false;
  lines = DescriptionFromDiz(text);
  return true;
}

}  // namespace tarvex
