#include "catalogue/last_visits.h"

#include <cerrno>

#include "catalogue/catalogue_lock.h"
#include "catalogue/find_records.h"
#include "platform/platform.h"
#include "platform/replace_file.h"

namespace tarvex {

namespace {

// A file of many thousand callers is far below this; a larger one is damaged past its first
// bytes, which are still read.
constexpr std::size_t kMostBytes = 8u << 20;
constexpr std::size_t kMostName = 255;

bool Plain(unsigned char c) { return c > 32 && c < 127 && c != '%'; }

std::string Escaped(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : name) {
    if (Plain(c)) {
      text += char(c);
    } else {
      text += '%';
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// False for anything but the form Escaped writes.
bool Unescaped(const std::string& text, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (Plain(c)) {
      name += char(c);
      continue;
    }
    if (c != '%' || i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    name += char(high * 16 + low);
    i += 2;
  }
  return !name.empty() && name.size() <= kMostName;
}

// MM/DD/YY exactly, a day DateKey can read.
bool WellFormedDate(const std::string& date) {
  return date.size() == 8 && date[2] == '/' && date[5] == '/' && DateKey(date) != 0;
}

bool ReadLine(const std::string& line, Visit& visit) {
  if (line.size() < 10 || line[8] != ' ') return false;
  visit.date = line.substr(0, 8);
  return WellFormedDate(visit.date) && Unescaped(line.substr(9), visit.name);
}

// Where the name stands in the visits, or -1.
int EntryOf(const std::vector<Visit>& visits, const std::string& name) {
  for (std::size_t i = 0; i < visits.size(); ++i)
    if (SameText437(visits[i].name, name)) return int(i);
  return -1;
}

// The file as it is; a missing or unreadable one holds no visit.
std::string FileText() {
  FileHandle file;
  if (TheFiles().Open(kVisitsName, OpenMode::Read, file) != 0) return "";
  std::string text(kMostBytes, '\0');
  std::size_t got = 0;
  int error = TheFiles().Read(file, text.data(), text.size(), got);
  TheFiles().Close(file);
  text.resize(error == 0 ? got : 0);
  return text;
}

std::vector<Visit> Unlocked() { return ParseVisits(FileText()); }

}  // namespace

std::string VisitsText(const std::vector<Visit>& visits) {
  std::string text;
  for (const Visit& visit : visits) text += visit.date + " " + Escaped(visit.name) + "\n";
  return text;
}

std::vector<Visit> ParseVisits(const std::string& text) {
  std::vector<Visit> visits;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without its line end was cut short: it is no visit.
    if (end == std::string::npos) break;
    Visit visit;
    if (ReadLine(text.substr(start, end - start), visit)) {
      const int known = EntryOf(visits, visit.name);
      if (known >= 0) visits[std::size_t(known)] = visit;
      else visits.push_back(visit);
    }
    start = end + 1;
  }
  return visits;
}

std::vector<Visit> ReadVisits() {
  CatalogueLock hold(LockKind::Shared);
  return Unlocked();
}

std::string LastVisitDate(const std::string& name) {
  const std::vector<Visit> visits = ReadVisits();
  const int entry = EntryOf(visits, name);
  return entry < 0 ? std::string() : visits[std::size_t(entry)].date;
}

int RecordVisit(const std::string& name, const std::string& date) {
  if (name.empty() || !WellFormedDate(date)) return 0;
  const Visit visit{date, name.substr(0, kMostName)};
  CatalogueLock hold(LockKind::Exclusive);
  std::vector<Visit> visits = Unlocked();
  const int entry = EntryOf(visits, visit.name);
  if (entry >= 0) visits[std::size_t(entry)] = visit;
  else visits.push_back(visit);
  return ReplaceFileWhole(kVisitsName, VisitsText(visits));
}

int ForgetVisit(const std::string& name) {
  CatalogueLock hold(LockKind::Exclusive);
  std::vector<Visit> visits = Unlocked();
  const int entry = EntryOf(visits, name);
  if (entry < 0) return ENOENT;
  visits.erase(visits.begin() + entry);
  return ReplaceFileWhole(kVisitsName, VisitsText(visits));
}

}  // namespace tarvex
