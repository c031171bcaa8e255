#include "files_tool/check_command.h"

#include <algorithm>
#include <cstring>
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
  auto problem = [&](const std::string& text, bool mendable) {
    out << text << '\n';
    ++result.problems;
    if (!mendable) ++result.unmendable;
  };
  auto examine = [&] {
    mended.clear();
    CountRecords();
    const std::int64_t length = CatalogueLength();
    if (RecordCount == 0) {
      problem("TARVEX.DAT holds no record, not even the placeholder", true);
      mended.push_back(RecordBytes{});
    }
    std::int32_t position = 0;
    ScanRecords(1, RecordCount, [&](const RecordBytes& bytes) {
      if (repair) mended.push_back(MendedRecord(bytes, position));
      if (position == 0) {
        if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }))
          problem("record 0: the placeholder is not 508 zero bytes", true);
        if (repair) mended.back() = RecordBytes{};
      } else {
        for (const std::string& fault : RecordFaults(bytes, position))
          problem("record " + std::to_string(position) + ": " + fault, true);
        const FileRecord record = DecodeRecord(bytes);
        if (record.deleted) {
          ++result.deleted;
        } else if (record.path.empty()) {
          problem("record " + std::to_string(position) + ": no path", false);
        } else if (std::string why = MissingFileReason(record.path); !why.empty()) {
          problem("record " + std::to_string(position) + ": " + DisplayText(record.path) + ": " +
                      why,
                  false);
        }
      }
      ++position;
      return false;
    });
    if (std::int64_t rest = length % kRecordSize)
      problem(std::to_string(rest) + " bytes after the last whole record", true);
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
