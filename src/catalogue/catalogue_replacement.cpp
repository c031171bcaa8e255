/*
 * Builds a new catalogue in a work file, then swaps it in with a rename. Start, the appends and
 * finish must run in that order on one CatalogueReplacement, which carries the paths, the handle
 * and the bytes not yet written. Until the rename the target is only looked at, never written.
 */
#include "catalogue/catalogue_replacement.h"

#include <cerrno>

#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

constexpr std::size_t kBlockRecords = 128;

void Check(int error) {
  if (error != 0) RunTimeError(error);
}

void WriteBlock(CatalogueReplacement& work) {
  if (work.block.empty()) return;
  std::size_t written = 0;
  Check(TheFiles().Write(work.file, work.block.data(), work.block.size(), written));
  Check(written < work.block.size() ? kShortWrite : 0);
  work.block.clear();
}

}  // namespace

CatalogueReplacement::~CatalogueReplacement() {
  if (file.fd >= 0) TheFiles().Close(file);
}

void StartReplacement(CatalogueReplacement& work) {
  Check(TheFiles().LinkTarget(kDatabaseName, work.target));
  work.name = FolderOf(work.target) + kPackFileName;
  int error = TheFiles().Delete(work.name);
  if (error != 0 && error != ENOENT) RunTimeError(error);
  FileAttributes attributes;
  Check(TheFiles().Attributes(work.target, attributes));
  Check(TheFiles().Create(work.name, work.file));
  Check(TheFiles().SetPermissions(work.file, attributes.permissions));
  work.block.reserve(kBlockRecords * kRecordSize);
}

void AppendToReplacement(CatalogueReplacement& work, const RecordBytes& bytes) {
  work.block.insert(work.block.end(), bytes.begin(), bytes.end());
  ++work.records;
  if (work.block.size() >= kBlockRecords * kRecordSize) WriteBlock(work);
}

void FinishReplacement(CatalogueReplacement& work) {
  WriteBlock(work);
  // On the disk before it takes the catalogue's name: a crash after the rename must not find
  // a name whose blocks were never written.
  Check(TheFiles().Flush(work.file));
  FileHandle file = work.file;
  // Cleared before Close is checked: if the close fails, the destructor finds no handle to close a
  // second time.
  work.file = FileHandle{};
  Check(TheFiles().Close(file));
  Check(TheFiles().Rename(work.name, work.target));
  // A handle opened before the rename still refers to the replaced file, not to the new one under
  // its name.
  ForgetCatalogueFile();
  // The rename is a change to the folder, which flushing the file does not put on the disk.
  Check(TheFiles().SyncFolder(FolderOf(work.target)));
}

}  // namespace tarvex
