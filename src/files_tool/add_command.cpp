#include "files_tool/add_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>

#include "catalogue/database.h"
#include "catalogue/description_text.h"
#include "catalogue/size_text.h"
#include "files_tool/catalogue_change.h"
#include "files_tool/files_bbs.h"
#include "files_tool/text_output.h"
#include "platform/platform.h"
#include "platform/streams.h"

namespace tarvex {

namespace {

constexpr std::size_t kPathWidth = 32;
constexpr std::size_t kNameWidth = 12;

// The door's duplicate rule: paths are the same when they agree with a-z read as A-Z.
std::string PathKey(std::string path) {
  for (char& c : path)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return path;
}

std::string Reason(int error) { return std::strerror(error); }

// Why the path cannot be stored as the door would use it; empty when it can.
std::string PathProblem(const std::string& path) {
  if (path.empty()) return "an empty path";
  if (path.size() > kPathWidth)
    return "longer than " + std::to_string(kPathWidth) +
           " characters (keep the files in a short folder, or give them relative to the door "
           "directory)";
  for (char c : path) {
    if (c == ' ') return "holds a blank, which the transfer programs cannot be given";
    if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7f) return "holds a control character";
  }
  return "";
}

struct DiskFacts {
  std::int64_t bytes = 0;
  FileDate date;
};

// Why a path that is no regular file is left out: a FIFO, a socket or a device is never opened
// (a FIFO without a writer would hold the tool for ever), a folder keeps its system message.
std::string OpenProblem(int error, FileKind kind) {
  switch (kind) {
    case FileKind::Fifo:
      return "a FIFO, not a regular file";
    case FileKind::Socket:
      return "a socket, not a regular file";
    case FileKind::Device:
      return "a device, not a regular file";
    default:
      return Reason(error);
  }
}

// Empty, or why the file cannot be taken.
std::string ReadDiskFacts(const std::string& path, DiskFacts& facts) {
  FileHandle file;
  FileKind kind;
  if (int error = OpenRegularFile(path, file, kind)) return OpenProblem(error, kind);
  int error = TheFiles().Length(file, facts.bytes);
  if (error == 0) error = TheFiles().LastWriteDate(file, facts.date);
  TheFiles().Close(file);
  return error ? Reason(error) : "";
}

// Whether the path, its links followed, is a file of the folder or of a folder below it.
bool StaysInFolder(const std::string& folder, const std::string& path) {
  std::string base, target;
  if (ResolvedPath(folder.empty() ? "." : folder, base) != 0 ||
      ResolvedPath(path, target) != 0)
    return false;
  if (base.back() != '/') base += '/';
  return target.compare(0, base.size(), base) == 0;
}

// The whole list as bytes; empty, or why it cannot be read (a list that is no regular file is
// left unopened, as any file is).
std::string ReadList(const std::string& listPath, std::string& text) {
  FileHandle handle;
  FileKind kind;
  if (int error = OpenRegularFile(listPath, handle, kind)) return OpenProblem(error, kind);
  char block[65536];
  std::size_t got = 0;
  int error = 0;
  while ((error = TheFiles().Read(handle, block, sizeof block, got)) == 0 && got > 0)
    text.append(block, got);
  TheFiles().Close(handle);
  return error ? Reason(error) : "";
}

std::string DateText(const FileDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", date.month % 100, date.day % 100,
                date.year % 100);
  return text;
}

std::string StoredName(const std::string& path) {
  std::string name = PathKey(NameOf(path));
  return name.substr(0, kNameWidth);
}

FileRecord NewRecord(const FileToAdd& file, const DiskFacts& facts) {
  FileRecord record;
  record.path = file.path;
  record.name = StoredName(file.path);
  record.size = SizeFieldText(facts.bytes);
  record.date = DateText(facts.date);
  record.description = file.description;
  if (!file.haveDescription) ReadArchiveDescription(file.path, record.description);
  // An upload's FILE_ID.DIZ and a list's text alike reach the callers' terminals.
  for (std::string& line : record.description) line = SafeDescriptionLine(line);
  return record;
}

// Every live path of the catalogue, in the duplicate rule's form, from one read of the file.
std::set<std::string> CataloguedPaths() {
  std::set<std::string> paths;
  CountRecords();
  ScanRecords(1, RecordCount, [&paths](const RecordBytes& bytes) {
    if (!DecodeDeleted(bytes)) paths.insert(PathKey(std::string(PathView(bytes))));
    return false;
  });
  return paths;
}

// "adding 1200/10000" on a terminal, rewritten in place.
struct Progress {
  std::size_t total = 0;
  bool shown = false;
  void Step(std::size_t done) {
    if (!shown || (done % 100 != 0 && done != total)) return;
    std::cerr << "\radding " << done << "/" << total << std::flush;
    if (done == total) std::cerr << '\n';
  }
};

}  // namespace

AddResult AddFiles(const std::vector<FileToAdd>& files, bool verbose, std::ostream& out,
                   std::ostream& errors) {
  AddResult result;
  std::vector<FileRecord> records;
  Progress progress{files.size(), StandardErrorIsTerminal() && files.size() >= 500};
  for (const FileToAdd& file : files) {
    progress.Step(records.size() + std::size_t(result.refused) + 1);
    std::string problem = PathProblem(file.path);
    DiskFacts facts;
    if (problem.empty()) problem = ReadDiskFacts(file.path, facts);
    if (!problem.empty()) {
      errors << "tarvex-files: " << DisplayText(file.path) << ": " << problem << '\n';
      ++result.refused;
      continue;
    }
    records.push_back(NewRecord(file, facts));
  }
  ChangeCatalogue([&] {
    // A catalogue that is not there yet is created with the buffer as its placeholder, which
    // must be the zero record whatever was read before.
    CurrentRecord = FileRecord{};
    OpenDatabase();
    std::set<std::string> catalogued = CataloguedPaths();
    for (FileRecord& record : records) {
      if (!catalogued.insert(PathKey(record.path)).second) {
        errors << "tarvex-files: " << DisplayText(record.path) << ": already in the catalogue\n";
        ++result.refused;
        continue;
      }
      record.recordNumber = RecordCount;
      CurrentRecord = record;
      WriteRecord(CurrentRecord);
      ++RecordCount;
      ++result.added;
      if (verbose)
        out << "added " << DisplayText(record.path) << " as record " << record.recordNumber
            << '\n';
    }
  });
  return result;
}

bool FilesOfFolder(const std::string& folder, std::vector<FileToAdd>& files,
                   std::ostream& errors) {
  std::vector<std::string> names;
  if (int error = TheFiles().ListDirectory(folder, names)) {
    errors << "tarvex-files: " << DisplayText(folder) << ": " << Reason(error) << '\n';
    return false;
  }
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (const std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;
    FileAttributes attributes;
    if (TheFiles().Attributes(prefix + name, attributes) != 0 || attributes.directory) continue;
    FileToAdd file;
    file.path = prefix + name;
    files.push_back(file);
  }
  return true;
}

bool FilesOfList(const std::string& listPath, std::vector<FileToAdd>& files, int& refused,
                 std::ostream& errors) {
  std::string text;
  if (std::string problem = ReadList(listPath, text); !problem.empty()) {
    errors << "tarvex-files: " << DisplayText(listPath) << ": " << problem << '\n';
    return false;
  }
  const std::string folder = FolderOf(listPath);
  for (const FilesBbsEntry& entry : ParseFilesBbs(text)) {
    auto refuse = [&](const std::string& why) {
      errors << "tarvex-files: " << DisplayText(listPath) << ":" << entry.lineNumber << ": "
             << DisplayText(entry.name) << ": " << why << '\n';
      ++refused;
    };
    std::string problem = ListNameProblem(entry.name);
    if (!problem.empty()) {
      refuse(problem);
      continue;
    }
    const std::string path = FindNameNoCase(TheFiles(), folder + entry.name);
    problem = ListNameProblem(NameOf(path));
    FileKind kind = FileKind::None;
    if (problem.empty() && KindOfFile(path, kind) != 0)
      problem = "no such file in the list's folder";
    if (problem.empty() && kind != FileKind::File) problem = OpenProblem(EISDIR, kind);
    // A name of the folder may still be a link that leads anywhere.
    if (problem.empty() && !StaysInFolder(folder, path))
      problem = "a link that leads out of the list's folder";
    if (!problem.empty()) {
      refuse(problem);
      continue;
    }
    if (entry.truncated)
      errors << "tarvex-files: " << DisplayText(listPath) << ":" << entry.lineNumber << ": "
             << DisplayText(entry.name) << ": description cut to ten lines\n";
    FileToAdd file;
    file.path = path;
    file.description = entry.description;
    file.haveDescription = !entry.description[0].empty();
    files.push_back(file);
  }
  return true;
}

}  // namespace tarvex
