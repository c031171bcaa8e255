#include "catalogue/pack.h"

#include "catalogue/catalogue_lock.h"
#include "catalogue/catalogue_replacement.h"
#include "catalogue/database.h"

namespace tarvex {

std::int16_t PackRequest = 0;

namespace {

// The live record as the packed catalogue holds it: renumbered, its flag bytes cleared.
FileRecord PackedCopy(const FileRecord& record, std::int32_t number) {
  FileRecord copy = record;
  copy.recordNumber = number;
  copy.deleted = 0;
  copy.editFlag = 0;
  copy.spare = 0;
  return copy;
}

}  // namespace

void PackDatabase() {
  // For the whole run: no node changes a record the copy has passed, and none reads the
  // catalogue while it is swapped.
  CatalogueLock hold(LockKind::Exclusive);
  CountRecordsOrEnd();
  CatalogueReplacement work;
  StartReplacement(work);
  PackRecord = FileRecord{};
  AppendToReplacement(work, EncodeRecord(PackRecord));  // the placeholder: 508 zero bytes
  // The loop counts with 32 bits, so a catalogue beyond the 32,767-record limit loses nothing.
  ScanRecords(2, RecordCount, [&work](const RecordBytes& bytes) {
    if (DecodeDeleted(bytes)) return false;
    PackRecord = PackedCopy(DecodeRecord(bytes), work.records);
    AppendToReplacement(work, EncodeRecord(PackRecord));
    return false;
  });
  PackRecordCount = work.records;
  FinishReplacement(work);
}

}  // namespace tarvex
