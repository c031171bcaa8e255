#include "screen/normal_screen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "screen/curses_calls.h"

namespace tarvex {

namespace {

// The compiled form (term(5)): a header of six little-endian shorts, the names, one byte per
// boolean, the numbers (shorts, or 32-bit in the newer form), then one short per string: its
// offset in the string table, -1 when the terminal lacks it.
constexpr int kLegacyMagic = 0432;
constexpr int kWideNumbersMagic = 01036;
constexpr std::size_t kHeaderBytes = 12;
// Larger than any description there is; a bigger file is not one.
constexpr std::streamsize kMostBytes = 1 << 16;

int ShortAt(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8);
}

int StringIndex(const char* const* names, const char* name) {
  for (int i = 0; names[i]; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}

// Marks the string absent; false when the description is not in the compiled form or has no
// such string anyway.
bool MarkAbsent(std::vector<unsigned char>& bytes, int index) {
  if (index < 0 || bytes.size() < kHeaderBytes) return false;
  const int magic = ShortAt(bytes, 0);
  if (magic != kLegacyMagic && magic != kWideNumbersMagic) return false;
  const std::size_t numberBytes = magic == kWideNumbersMagic ? 4 : 2;
  std::size_t offsets =
      kHeaderBytes + std::size_t(ShortAt(bytes, 2)) + std::size_t(ShortAt(bytes, 4));
  if (offsets % 2) ++offsets;
  offsets += std::size_t(ShortAt(bytes, 6)) * numberBytes;
  if (index >= ShortAt(bytes, 8)) return false;
  const std::size_t at = offsets + 2 * std::size_t(index);
  if (at + 2 > bytes.size() || (bytes[at] == 0xFF && bytes[at + 1] == 0xFF)) return false;
  bytes[at] = 0xFF;
  bytes[at + 1] = 0xFF;
  return true;
}

// The folders curses looks in, in its order (terminfo(5)); an empty entry of TERMINFO_DIRS
// stands for the system's own.
std::vector<std::string> DescriptionFolders() {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (const char* own = std::getenv("TERMINFO"); own && *own) folders.push_back(own);
  if (const char* home = std::getenv("HOME"); home && *home)
    folders.push_back(std::string(home) + "/.terminfo");
  if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs && *dirs) {
    std::string list = dirs;
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string folder = list.substr(start, end - start);
      if (folder.empty()) folders.insert(folders.end(), system.begin(), system.end());
      else folders.push_back(folder);
      start = end + 1;
    }
  }
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

bool ReadDescription(const std::string& term, std::vector<unsigned char>& bytes) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : DescriptionFolders())
    for (const std::string& letter : {std::string(1, term[0]), std::string(hex)}) {
      std::ifstream in(folder + "/" + letter + "/" + term, std::ios::binary);
      if (!in) continue;
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      return std::streamsize(bytes.size()) <= kMostBytes;
    }
  return false;
}

}  // namespace

std::string DescriptionWithoutAlternateScreen(const std::string& term) {
  // A name is one file of the folder, nothing else.
  if (term.empty() || term.size() > 255 || term.find('/') != std::string::npos || term[0] == '.')
    return "";
  std::string why;
  const CursesCalls* curses = LoadCurses(why);
  if (!curses) return "";
  std::vector<unsigned char> bytes;
  if (!ReadDescription(term, bytes)) return "";
  const bool enter = MarkAbsent(bytes, StringIndex(curses->strnames, "smcup"));
  const bool leave = MarkAbsent(bytes, StringIndex(curses->strnames, "rmcup"));
  if (!enter && !leave) return "";

  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") +
                        "/tvsetup-terminfo-XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  const std::string letter = pattern + "/" + term.substr(0, 1);
  bool written = ::mkdir(letter.c_str(), 0700) == 0;
  if (written) {
    std::ofstream out(letter + "/" + term, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    written = bool(out.flush());
  }
  if (!written) {
    RemoveDescriptionCopy(pattern);
    return "";
  }
  return pattern;
}

void RemoveDescriptionCopy(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace tarvex
