#include "catalogue/pack.h"

#include <cerrno>

#include "catalogue/database.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

// A work file left by an interrupted pack would put its records in front of the copies; the
// pack always starts from a fresh one.
void RemoveLeftoverWorkFile() {
  int error = TheFiles().Delete(kPackFileName);
  if (error != 0 && error != ENOENT) RunTimeError(error);
}

void CopyLiveRecord() {
  CountPackRecords();
  ResetPackRecord(PackRecord);
  PackRecord.recordNumber = PackRecordCount;
  PackRecord.path = CurrentRecord.path;
  PackRecord.size = CurrentRecord.size;
  PackRecord.name = CurrentRecord.name;
  PackRecord.date = CurrentRecord.date;
  PackRecord.downloads = CurrentRecord.downloads;
  PackRecord.description = CurrentRecord.description;
  PackRecord.editFlag = 0;
  PackRecord.spare = 0;
  WritePackRecord(PackRecord);
}

}  // namespace

// The work file is renamed over TARVEX.DAT in one step, which replaces the old file: until that
// step the old catalogue is whole, after it the packed one is, so a failure anywhere never
// leaves the door without its catalogue. The record loop counts with 32 bits, so a catalogue
// beyond the 32,767-record limit loses nothing either.
void PackDatabase() {
  RemoveLeftoverWorkFile();
  PackRecord = FileRecord{};  // the work file's placeholder is 508 zero bytes
  OpenPackFile();
  CountRecords();
  std::int32_t count = RecordCount;
  for (std::int32_t index = 2; index <= count; ++index) {
    ReadRecord(index, CurrentRecord);
    if (CurrentRecord.deleted != 0) continue;
    CopyLiveRecord();
  }
  int error = TheFiles().Rename(kPackFileName, kDatabaseName);
  if (error != 0) RunTimeError(error);
}

}  // namespace tarvex
