#include "files_tool/check_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/catalogue_replacement.h"
#include "catalogue/database.h"
#include "catalogue/record_check.h"
#include "files_tool/catalogue_change.h"
#include "files_tool/text_output.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

void Check(int error) {
  if (error != 0) RunTimeError(error);
}

std::int64_t CatalogueLength() {
  FileHandle file;
  Check(TheFiles().Open(kDatabaseName, OpenMode::Read, file));
  std::int64_t length = 0;
  int error = TheFiles().Length(file, length);
  TheFiles().Close(file);
  Check(error);
  return length;
}

// A path the door would hand to the transfer program and that names no file there.
std::string MissingFileReason(const std::string& path) {
  FileAttributes attributes;
  if (int error = TheFiles().Attributes(path, attributes)) return std::strerror(error);
  return attributes.directory ? "a folder, not a file" : "";
}

// A folder that holds at least this many of the catalogue's paths is read once, and its
// listing answers for them; a folder of a few is not worth reading whole (it may hold
// thousands of other files), so those are asked after one by one.
constexpr std::size_t kListedFolder = 16;

// The folder and name the file system sees in a path: up to a NUL byte, split at the last "/"
// (a "\" is part of a Linux name).
struct PathParts {
  std::string folder;
  std::string name;
};

PathParts SplitForDisk(const std::string& path) {
  const std::string seen = path.substr(0, path.find('\0'));
  const std::size_t slash = seen.rfind('/');
  if (slash == std::string::npos) return {"", seen};
  return {seen.substr(0, slash + 1), seen.substr(slash + 1)};
}

struct FolderListing {
  bool listed = false;
  std::unordered_map<std::string, EntryKind> kinds;
};

// MissingFileReason of every path, the same answers, from one listing per busy folder.
std::vector<std::string> MissingFileReasons(const std::vector<std::string>& paths) {
  std::vector<PathParts> parts;
  parts.reserve(paths.size());
  std::unordered_map<std::string, std::size_t> uses;
  for (const std::string& path : paths) {
    parts.push_back(SplitForDisk(path));
    ++uses[parts.back().folder];
  }
  std::unordered_map<std::string, FolderListing> listings;
  for (const auto& [folder, count] : uses) {
    if (count < kListedFolder) continue;
    std::vector<DirectoryEntry> entries;
    // A folder that cannot be read (search permission only) is asked after path by path.
    if (TheFiles().ListDirectoryEntries(folder, entries) != 0) continue;
    FolderListing& listing = listings[folder];
    listing.listed = true;
    for (DirectoryEntry& entry : entries) listing.kinds.emplace(std::move(entry.name), entry.kind);
  }
  std::vector<std::string> reasons(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto listing = listings.find(parts[i].folder);
    const std::string& name = parts[i].name;
    // "", "." and ".." are never listed, yet name a folder.
    if (listing == listings.end() || name.empty() || name == "." || name == "..") {
      reasons[i] = MissingFileReason(paths[i]);
      continue;
    }
    const auto found = listing->second.kinds.find(name);
    if (found == listing->second.kinds.end()) reasons[i] = std::strerror(ENOENT);
    else if (found->second == EntryKind::Folder) reasons[i] = "a folder, not a file";
    else if (found->second == EntryKind::Other) reasons[i] = MissingFileReason(paths[i]);
  }
  return reasons;
}

// Replaced as a pack replaces it, so a failure at any step leaves the old catalogue whole.
void WriteMendedCatalogue(const std::vector<RecordBytes>& records) {
  CatalogueReplacement work;
  StartReplacement(work);
  for (const RecordBytes& bytes : records) AppendToReplacement(work, bytes);
  FinishReplacement(work);
}

}  // namespace

CheckResult CheckCatalogue(bool repair, std::ostream& out) {
  CheckResult result;
  std::vector<RecordBytes> mended;
  // What the scan finds, reported in record order once the paths are known.
  struct Finding {
    std::string text;
    bool mendable = true;
    std::int64_t path = -1;  // index of a path to look for: a problem only if it is missing
    std::int32_t position = 0;
  };
  std::vector<Finding> findings;
  std::vector<std::string> paths;
  auto examine = [&] {
    mended.clear();
    findings.clear();
    paths.clear();
    CountRecords();
    const std::int64_t length = CatalogueLength();
    if (RecordCount == 0) {
      findings.push_back({"TARVEX.DAT holds no record, not even the placeholder"});
      mended.push_back(RecordBytes{});
    }
    std::int32_t position = 0;
    ScanRecords(1, RecordCount, [&](const RecordBytes& bytes) {
      if (position == 0) {
        if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }))
          findings.push_back({"record 0: the placeholder is not 508 zero bytes"});
        if (repair) mended.push_back(RecordBytes{});
      } else {
        for (const std::string& fault : RecordFaults(bytes, position))
          findings.push_back({"record " + std::to_string(position) + ": " + fault});
        // Only a repair needs the whole record decoded; the check reads two fields.
        if (repair) mended.push_back(MendedRecord(DecodeRecord(bytes), position));
        const std::string_view path = PathView(bytes);
        if (DecodeDeleted(bytes)) {
          ++result.deleted;
        } else if (path.empty()) {
          findings.push_back({"record " + std::to_string(position) + ": no path", false});
        } else {
          findings.push_back({"", false, std::int64_t(paths.size()), position});
          paths.emplace_back(path);
        }
      }
      ++position;
      return false;
    });
    if (std::int64_t rest = length % kRecordSize)
      findings.push_back({std::to_string(rest) + " bytes after the last whole record"});
    const std::vector<std::string> missing = MissingFileReasons(paths);
    for (const Finding& finding : findings) {
      if (finding.path < 0) {
        out << finding.text << '\n';
      } else {
        const std::size_t i = std::size_t(finding.path);
        if (missing[i].empty()) continue;
        out << "record " << finding.position << ": " << DisplayText(paths[i]) << ": "
            << missing[i] << '\n';
      }
      ++result.problems;
      if (!finding.mendable) ++result.unmendable;
    }
  };
  if (!repair) {
    examine();
    return result;
  }
  // The check and the copy are one change: nothing may be added between them.
  ChangeCatalogue([&] {
    examine();
    if (result.problems > result.unmendable) {
      WriteMendedCatalogue(mended);
      result.repaired = true;
    }
  });
  return result;
}

}  // namespace tarvex
