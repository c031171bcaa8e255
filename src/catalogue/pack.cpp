#include "catalogue/pack.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

std::int16_t PackRequest = 0;

namespace {

constexpr std::size_t kBlockRecords = 128;

void Check(int error) {
  if (error != 0) RunTimeError(error);
}

// The work file while it is written: one open, the copies gathered into blocks. Whatever ends
// the pack early (a failed step here or in the scan of the catalogue) closes it on the way
// out, so no handle outlives the pack; the work file stays with what it got, and the next pack
// starts afresh.
struct WorkFile {
  std::string name;
  FileHandle file;
  std::vector<std::uint8_t> block;
  std::int32_t records = 0;

  WorkFile() = default;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  ~WorkFile() {
    if (file.fd >= 0) TheFiles().Close(file);
  }
};


void CloseWork(WorkFile& work) {
  FileHandle file = work.file;
  work.file = FileHandle{};
  Check(TheFiles().Close(file));
}

void WriteBlock(WorkFile& work) {
  if (work.block.empty()) return;
  std::size_t written = 0;
  Check(TheFiles().Write(work.file, work.block.data(), work.block.size(), written));
  Check(written < work.block.size() ? kShortWrite : 0);
  work.block.clear();
}

void Append(WorkFile& work, const FileRecord& record) {
  RecordBytes bytes = EncodeRecord(record);
  work.block.insert(work.block.end(), bytes.begin(), bytes.end());
  ++work.records;
  if (work.block.size() >= kBlockRecords * kRecordSize) WriteBlock(work);
}

// The live record as the packed catalogue holds it: renumbered, its flag bytes cleared.
FileRecord PackedCopy(const FileRecord& record, std::int32_t number) {
  FileRecord copy = record;
  copy.recordNumber = number;
  copy.deleted = 0;
  copy.editFlag = 0;
  copy.spare = 0;
  return copy;
}

// The file to replace: TARVEX.DAT, or the file its links end at. The work file lies beside
// it, because only a rename within one folder replaces a file in one step.
std::string CatalogueFile() {
  std::string target;
  Check(TheFiles().LinkTarget(kDatabaseName, target));
  return target;
}

}  // namespace

void PackDatabase() {
  // For the whole run: no node changes a record the copy has passed, and none reads the
  // catalogue while it is swapped.
  CatalogueLock hold(LockKind::Exclusive);
  const std::string target = CatalogueFile();
  const std::string folder = FolderOf(target);
  WorkFile work;
  work.name = folder + kPackFileName;
  // A work file left by an interrupted pack would put its records in front of the copies.
  int error = TheFiles().Delete(work.name);
  if (error != 0 && error != ENOENT) RunTimeError(error);
  FileAttributes attributes;
  Check(TheFiles().Attributes(target, attributes));
  CountRecordsOrEnd();
  Check(TheFiles().Create(work.name, work.file));
  Check(TheFiles().SetPermissions(work.file, attributes.permissions));
  work.block.reserve(kBlockRecords * kRecordSize);
  PackRecord = FileRecord{};
  Append(work, PackRecord);  // the placeholder: 508 zero bytes
  // The loop counts with 32 bits, so a catalogue beyond the 32,767-record limit loses nothing.
  ScanRecords(2, RecordCount, [&work](const RecordBytes& bytes) {
    if (DecodeDeleted(bytes)) return false;
    PackRecord = PackedCopy(DecodeRecord(bytes), work.records);
    Append(work, PackRecord);
    return false;
  });
  WriteBlock(work);
  // On the disk before it takes the catalogue's name: a crash after the rename must not find
  // a name whose blocks were never written.
  Check(TheFiles().Flush(work.file));
  CloseWork(work);
  PackRecordCount = work.records;
  Check(TheFiles().Rename(work.name, target));
  Check(TheFiles().SyncFolder(folder));
}

}  // namespace tarvex
