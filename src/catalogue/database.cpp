/*
 * Stores fixed-size records in two files and finds each by arithmetic on its number. Reads and
 * scans of the catalogue take the shared lock, fetch bytes by offset through the file the lock
 * holds, and decode them; writes encode first and go out under the exclusive lock. The pack file
 * takes no lock here and is reopened by name for each operation. Scans also leave their last
 * record in CurrentRecord, so they change shared state even when nothing matches.
 */
#include "catalogue/database.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "catalogue/catalogue_lock.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

FileRecord CurrentRecord;
// The count as last taken: WriteRecord does not change it, so a caller that adds a record has to
// count again.
std::int32_t RecordCount = 0;
FileRecord PackRecord;
std::int32_t PackRecordCount = 0;

namespace {

void Check(int error) {
  if (error != 0) RunTimeError(error);
}

// A failed step closes the file before the program ends, so no handle outlives the operation.
void CheckOpen(FileHandle file, int error) {
  if (error == 0) return;
  TheFiles().Close(file);
  RunTimeError(error);
}

void OpenExisting(const char* name, FileHandle& file) {
  Check(TheFiles().Open(name, OpenMode::ReadWrite, file));
}

// A partial record at the end is not counted: 1100 bytes give 2 records, with 84 bytes left over.
// Counts beyond the 32-bit range are held at its maximum.
std::int32_t RecordsIn(std::int64_t length) {
  std::int64_t records = length / kRecordSize;
  return records > std::numeric_limits<std::int32_t>::max()
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(records);
}

// A file that cannot be opened counts 0, unless the caller needs the true count.
std::int32_t CountIn(const char* name, bool mustOpen = false) {
  FileHandle file;
  int error = TheFiles().Open(name, OpenMode::ReadWrite, file);
  if (error != 0 && mustOpen) RunTimeError(error);
  if (error != 0) return 0;
  std::int64_t length = 0;
  CheckOpen(file, TheFiles().Length(file, length));
  Check(TheFiles().Close(file));
  return RecordsIn(length);
}

// TARVEX.DAT is counted and read through the file the catalogue lock keeps open; the caller
// holds the lock.
std::int32_t CountCatalogue(bool mustOpen = false) {
  FileHandle file;
  int error = HeldCatalogueFile(file);
  if (error != 0 && mustOpen) RunTimeError(error);
  if (error != 0) return 0;
  std::int64_t length = HeldCatalogueLength();
  // A negative held length means none is known, so the file itself is asked.
  if (length < 0) Check(TheFiles().Length(file, length));
  return RecordsIn(length);
}

FileHandle CatalogueFile() {
  FileHandle file;
  Check(HeldCatalogueFile(file));
  return file;
}

// Reading fewer bytes than asked is not an error here; callers must look at got. A negative
// offset, as record 0 would give, is refused before any read.
void ReadCatalogueAt(std::int64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  Check(offset < 0 ? EINVAL : TheFiles().ReadAt(CatalogueFile(), offset, buffer, size, got));
}

// The place comes from the record's own number, which counts from 0, while ReadRecord counts from
// 1: recordNumber 4 goes to byte 2032 and is read back as n = 5.
void WriteAt(FileHandle file, const FileRecord& record) {
  RecordBytes bytes = EncodeRecord(record);
  std::int64_t offset = std::int64_t(record.recordNumber) * kRecordSize;
  Check(offset < 0 ? EINVAL : TheFiles().Seek(file, offset));
  std::size_t written = 0;
  Check(TheFiles().Write(file, bytes.data(), bytes.size(), written));
  Check(written < bytes.size() ? kShortWrite : 0);
}

void WriteTo(const char* name, const FileRecord& record) {
  RecordBytes bytes = EncodeRecord(record);
  FileHandle file;
  OpenExisting(name, file);
  std::int64_t offset = std::int64_t(record.recordNumber) * kRecordSize;
  CheckOpen(file, offset < 0 ? EINVAL : TheFiles().Seek(file, offset));
  std::size_t written = 0;
  CheckOpen(file, TheFiles().Write(file, bytes.data(), bytes.size(), written));
  CheckOpen(file, written < bytes.size() ? kShortWrite : 0);
  Check(TheFiles().Close(file));
}

// Only a file that is not there is created. Any other failure to open it (no permission, a
// directory of that name, no handles left) ends the program instead: creating would replace a
// catalogue that exists.
void OpenOrCreate(const char* name, FileRecord& buffer) {
  FileHandle file;
  int error = TheFiles().Open(name, OpenMode::ReadWrite, file);
  if (error == 0) {
    Check(TheFiles().Close(file));
    return;
  }
  if (error != ENOENT) RunTimeError(error);
  // Clears the flags only. The buffer's recordNumber still decides where the first record lands: 0
  // gives a file of 508 bytes, which counts as one record.
  ResetRecord(buffer);
  Check(TheFiles().Create(name, file));
  Check(TheFiles().Close(file));
  WriteTo(name, buffer);
}

}  // namespace

void OpenDatabase() {
  OpenOrCreate(kDatabaseName, CurrentRecord);
  CountRecords();
}

void CountRecords() {
  CatalogueLock hold(LockKind::Shared);
  RecordCount = CountCatalogue();
}

void CountRecordsOrEnd() {
  CatalogueLock hold(LockKind::Shared);
  RecordCount = CountCatalogue(true);
}

void ReadRecord(int n, FileRecord& record) {
  CatalogueLock hold(LockKind::Shared);
  RecordBytes bytes{};
  std::size_t got = 0;
  ReadCatalogueAt((std::int64_t(n) - 1) * kRecordSize, bytes.data(), bytes.size(), got);
  Check(got < bytes.size() ? kShortRead : 0);
  record = DecodeRecord(bytes);
}

std::int32_t ScanRecordBlocks(
    std::int32_t first, std::int32_t last,
    const std::function<std::size_t(const RecordBytes* records, std::size_t count)>& visit) {
  // An empty range leaves CurrentRecord alone. Past this point at least one record is wanted,
  // which is why lastSeen can be used unchecked at the end.
  if (first > last) return 0;
  CatalogueLock hold(LockKind::Shared);
  // 64 KiB at most, or the records asked for when they are fewer (a page): read straight into
  // records, which are visited where they lie.
  constexpr std::int32_t kBlockRecords = 128;
  // One buffer serves all scans, so visit must not start another scan, nor keep pointers to the
  // records after it returns.
  static std::vector<RecordBytes> block(kBlockRecords);
  std::int64_t offset = (std::int64_t(first) - 1) * kRecordSize;
  std::int32_t index = first;
  const RecordBytes* lastSeen = nullptr;
  while (index <= last) {
    // Records 1 to 300 are read as 128, 128 and 44. The subtraction is done in 64 bits so that a
    // wide range cannot overflow.
    auto wanted = static_cast<std::int32_t>(
        std::min<std::int64_t>(kBlockRecords, std::int64_t(last) - index + 1));
    std::size_t got = 0;
    ReadCatalogueAt(offset, block.data(), std::size_t(wanted) * kRecordSize, got);
    offset += std::int64_t(got);
    const std::size_t whole = got / kRecordSize;
    if (whole > 0) {
      // An answer of count or more means no stop, so it is held to the block's size.
      const std::size_t stop = std::min(visit(block.data(), whole), whole);
      if (stop < whole) {
        CurrentRecord = DecodeRecord(block[stop]);
        // A stop at position 3 of the second block, in a scan from record 1, gives 129 + 3 = 132.
        return index + static_cast<std::int32_t>(stop);
      }
      // Still good after the next read if that finds no whole record: another round follows only a
      // full block, so this is block[127], and less than 508 bytes reach only block[0].
      lastSeen = &block[whole - 1];
      index += static_cast<std::int32_t>(whole);
    }
    if (whole < std::size_t(wanted)) {
      if (lastSeen) CurrentRecord = DecodeRecord(*lastSeen);
      RunTimeError(kShortRead);
    }
  }
  CurrentRecord = DecodeRecord(*lastSeen);
  return 0;
}

std::int32_t ScanRecords(std::int32_t first, std::int32_t last,
                         const std::function<bool(const RecordBytes&)>& visit) {
  // When no record is accepted, i ends equal to count, which the block scan takes as the sign to
  // go on.
  return ScanRecordBlocks(first, last, [&visit](const RecordBytes* records, std::size_t count) {
    std::size_t i = 0;
    while (i < count && !visit(records[i])) ++i;
    return i;
  });
}

bool ReadRecordIfPresent(int n, FileRecord& record) {
  // Held across both the count and the read, so that no exclusive holder can shorten the catalogue
  // between them. ReadRecord takes the shared lock again inside this one, so shared holds have to
  // nest.
  CatalogueLock hold(LockKind::Shared);
  if (n < 1 || n > CountCatalogue()) return false;
  ReadRecord(n, record);
  return true;
}

void WriteRecord(const FileRecord& record) {
  CatalogueLock hold(LockKind::Exclusive);
  WriteAt(CatalogueFile(), record);
  // Reached only after a complete write, and while the exclusive lock is still held.
  CatalogueWritten();
}

// The record number, the texts and the download count stay as they were.
void ResetRecord(FileRecord& record) {
  record.deleted = 0;
  record.editFlag = 0;
  record.spare = 0;
}

void OpenPackFile() {
  OpenOrCreate(kPackFileName, PackRecord);
  CountPackRecords();
}

void CountPackRecords() { PackRecordCount = CountIn(kPackFileName); }

void WritePackRecord(const FileRecord& record) { WriteTo(kPackFileName, record); }

void ResetPackRecord(FileRecord& record) { ResetRecord(record); }

void ResetDatabase() {
  CurrentRecord = FileRecord{};
  RecordCount = 0;
  PackRecord = FileRecord{};
  PackRecordCount = 0;
  SetCatalogueLockWait(CatalogueLockWait{});
  CloseCatalogueFile();
}

}  // namespace tarvex
