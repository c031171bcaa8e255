#include "files_tool/check_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/catalogue_lock.h"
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
// listing answers for the rest of them; a folder of a few is not worth reading whole (it may
// hold thousands of other files), so those are asked after one by one. The answers are the
// same either way, so a folder is listed once its paths reach the count.
constexpr std::uint32_t kListedFolder = 16;

// The folder and name the file system sees in a path: up to a NUL byte, split at the last "/"
// (a "\" is part of a Linux name). Views into the record's bytes.
struct PathParts {
  std::string_view folder;
  std::string_view name;
};

PathParts SplitForDisk(std::string_view path) {
  const std::string_view seen = path.substr(0, path.find('\0'));
  const std::size_t slash = seen.rfind('/');
  if (slash == std::string_view::npos) return {"", seen};
  return {seen.substr(0, slash + 1), seen.substr(slash + 1)};
}

// Maps keyed by folder or file name, asked with views into the records.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
template <typename Value>
using NameMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

struct Folder {
  std::uint32_t paths = 0;  // checked so far
  bool tried = false;       // listed, or found unreadable
  bool listed = false;
  NameMap<EntryKind> kinds;
};

// The folders of the paths checked so far. Nothing is kept per record, so the memory is that
// of the folders and of the busy ones' listings.
struct PathLookup {
  NameMap<Folder> folders;
  Folder* last = nullptr;  // the folder of the path before: paths come folder by folder
  std::string_view lastName;
};

// The folder of the path, its paths counted; listed once it has enough of them.
Folder& FolderOf(PathLookup& lookup, std::string_view name) {
  if (!lookup.last || lookup.lastName != name) {
    auto found = lookup.folders.find(name);
    if (found == lookup.folders.end()) found = lookup.folders.emplace(std::string(name), Folder{}).first;
    lookup.last = &found->second;
    lookup.lastName = found->first;
  }
  Folder& folder = *lookup.last;
  if (++folder.paths >= kListedFolder && !folder.tried) {
    folder.tried = true;
    std::vector<DirectoryEntry> entries;
    // A folder that cannot be read (search permission only) is asked after path by path.
    if (TheFiles().ListDirectoryEntries(std::string(name), entries) == 0) {
      folder.listed = true;
      for (DirectoryEntry& entry : entries) folder.kinds.emplace(std::move(entry.name), entry.kind);
    }
  }
  return folder;
}

// MissingFileReason of the path, the same answer, from the listing of a busy folder.
std::string MissingFileReasonLooked(PathLookup& lookup, std::string_view path) {
  const PathParts parts = SplitForDisk(path);
  const Folder& folder = FolderOf(lookup, parts.folder);
  // "", "." and ".." are never listed, yet name a folder.
  if (!folder.listed || parts.name.empty() || parts.name == "." || parts.name == "..")
    return MissingFileReason(std::string(path));
  const auto found = folder.kinds.find(parts.name);
  if (found == folder.kinds.end()) return std::strerror(ENOENT);
  if (found->second == EntryKind::Folder) return "a folder, not a file";
  if (found->second == EntryKind::Other) return MissingFileReason(std::string(path));
  return "";
}

// Replaced as a pack replaces it, so a failure at any step leaves the old catalogue whole.
void WriteMendedCatalogue() {
  CatalogueReplacement work;
  StartReplacement(work);
  if (RecordCount == 0) AppendToReplacement(work, RecordBytes{});
  std::int32_t position = 0;
  ScanRecords(1, RecordCount, [&](const RecordBytes& bytes) {
    AppendToReplacement(work, position == 0 ? RecordBytes{}
                                            : MendedRecord(DecodeRecord(bytes), position));
    ++position;
    return false;
  });
  FinishReplacement(work);
}

// Reports every problem in record order as the scan meets it.
void Examine(CheckResult& result, std::ostream& out) {
  auto report = [&](const std::string& text, bool mendable) {
    out << text << '\n';
    ++result.problems;
    if (!mendable) ++result.unmendable;
  };
  CountRecords();
  const std::int64_t length = CatalogueLength();
  if (RecordCount == 0) report("TARVEX.DAT holds no record, not even the placeholder", true);
  PathLookup lookup;
  std::int32_t position = 0;
  ScanRecords(1, RecordCount, [&](const RecordBytes& bytes) {
    if (position == 0) {
      if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }))
        report("record 0: the placeholder is not 508 zero bytes", true);
    } else {
      for (const std::string& fault : RecordFaults(bytes, position))
        report("record " + std::to_string(position) + ": " + fault, true);
      const std::string_view path = PathView(bytes);
      if (DecodeDeleted(bytes)) {
        ++result.deleted;
      } else if (path.empty()) {
        report("record " + std::to_string(position) + ": no path", false);
      } else if (const std::string missing = MissingFileReasonLooked(lookup, path);
                 !missing.empty()) {
        report("record " + std::to_string(position) + ": " + DisplayText(std::string(path)) +
                   ": " + missing,
               false);
      }
    }
    ++position;
    return false;
  });
  if (std::int64_t rest = length % kRecordSize)
    report(std::to_string(rest) + " bytes after the last whole record", true);
}

}  // namespace

// The count, the scan and a repair's copy inside one hold, so that all of them read the same
// file.
CheckResult CheckCatalogue(bool repair, std::ostream& out) {
  CheckResult result;
  if (!repair) {
    CatalogueLock hold(LockKind::Shared);
    Examine(result, out);
    return result;
  }
  // The check and the copy are one change: nothing may be added between them.
  ChangeCatalogue([&] {
    Examine(result, out);
    if (result.problems > result.unmendable) {
      WriteMendedCatalogue();
      result.repaired = true;
    }
  });
  return result;
}

}  // namespace tarvex
