#include "files_tool/add_command.h"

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

// 0 or the errno of the failure; a folder is EISDIR.
int ReadDiskFacts(const std::string& path, DiskFacts& facts) {
  FileHandle file;
  if (int error = TheFiles().Open(path, OpenMode::Read, file)) return error;
  int error = TheFiles().Length(file, facts.bytes);
  if (error == 0) error = TheFiles().LastWriteDate(file, facts.date);
  TheFiles().Close(file);
  return error;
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
    if (problem.empty())
      if (int error = ReadDiskFacts(file.path, facts)) problem = Reason(error);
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
  FileHandle handle;
  std::string text;
  int error = TheFiles().Open(listPath, OpenMode::Read, handle);
  if (error == 0) {
    char block[65536];
    std::size_t got = 0;
    while ((error = TheFiles().Read(handle, block, sizeof block, got)) == 0 && got > 0)
      text.append(block, got);
    TheFiles().Close(handle);
  }
  if (error != 0) {
    errors << "tarvex-files: " << DisplayText(listPath) << ": " << Reason(error) << '\n';
    return false;
  }
  const std::string folder = FolderOf(listPath);
  for (const FilesBbsEntry& entry : ParseFilesBbs(text)) {
    const std::string path = FindNameNoCase(TheFiles(), folder + entry.name);
    FileAttributes attributes;
    if (TheFiles().Attributes(path, attributes) != 0 || attributes.directory) {
      errors << "tarvex-files: " << DisplayText(listPath) << ":" << entry.lineNumber << ": "
             << DisplayText(entry.name) << ": no such file in the list's folder\n";
      ++refused;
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
