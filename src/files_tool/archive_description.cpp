#include "files_tool/archive_description.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace tarvex {

namespace {

constexpr std::size_t kLineWidth = 42;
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

}  // namespace

DescriptionLines DescriptionFromDiz(const std::string& text) {
  DescriptionLines lines;
  std::size_t line = 0;
  std::string current;
  for (std::size_t i = 0; i < text.size() && line < lines.size(); ++i) {
    const char c = text[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines[line++] = current.substr(0, kLineWidth);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    current += c;
  }
  if (line < lines.size() && !current.empty()) lines[line] = current.substr(0, kLineWidth);
  return lines;
}

bool ReadArchiveDescription(const std::string& path, DescriptionLines& lines) {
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
