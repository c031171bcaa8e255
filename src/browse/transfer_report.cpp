#include "browse/transfer_report.h"

#include <cstddef>

#include "platform/platform.h"

namespace tarvex {

namespace {

// 20 files of 255-character paths fill about 6 KiB; a log many times that long is not a log
// of this run, and what it holds past this is not read.
constexpr std::size_t kLongestLog = 64 * 1024;
// A path of 255 characters and every number at its widest.
constexpr std::size_t kLongestLine = 512;
// Code, bytes, rate, "bps", cps, "cps", errors, "errors", flow stops, block size: the path
// follows them.
constexpr std::size_t kFieldsBeforePath = 10;

struct Field {
  std::size_t start;
  std::size_t end;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<Field> FieldsOf(const std::string& line) {
  std::vector<Field> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    if (IsBlank(line[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    fields.push_back({start, at});
  }
  return fields;
}

std::optional<FileReport> ReportOf(const std::string& line) {
  if (line.empty() || line.size() > kLongestLine || !IsLetter(line[0])) return std::nullopt;
  const std::vector<Field> fields = FieldsOf(line);
  if (fields.size() < 3) return std::nullopt;
  const Field& last = fields[fields.size() - 2];
  const Field& first =
      fields.size() > kFieldsBeforePath + 1 ? fields[kFieldsBeforePath] : last;
  FileReport report;
  report.path = line.substr(first.start, last.end - first.start);
  const char code = line[0];
  report.sent = code != 'E' && code != 'e' && code != 'L' && code != 'l';
  return report;
}

}  // namespace

std::vector<FileReport> ParseTransferLog(const std::string& text) {
  std::vector<FileReport> reports;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::optional<FileReport> report = ReportOf(line)) reports.push_back(*report);
  }
  return reports;
}

std::optional<bool> ReportedSent(const std::vector<FileReport>& reports, const std::string& path) {
  std::optional<bool> sent;
  for (const FileReport& report : reports)
    if (report.path == path) sent = report.sent;
  return sent;
}

std::optional<std::string> ReadTransferLog(const std::string& path) {
  Files& files = TheFiles();
  // Only a regular file is opened: a FIFO made there would hold the door in its open.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<DirectoryEntry> entries;
  if (files.ListDirectoryEntries(folder, entries) != 0) return std::nullopt;
  bool regular = false;
  for (const DirectoryEntry& entry : entries)
    if (entry.name == name) regular = entry.kind == EntryKind::File;
  if (!regular) return std::nullopt;
  FileHandle file;
  if (files.Open(path, OpenMode::Read, file) != 0) return std::nullopt;
  std::string text(kLongestLog, '\0');
  std::size_t got = 0;
  const int error = files.Read(file, text.data(), text.size(), got);
  files.Close(file);
  if (error != 0) return std::nullopt;
  text.resize(got);
  return text;
}

}  // namespace tarvex
