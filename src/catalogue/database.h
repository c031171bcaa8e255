#pragma once
// TARVEX.DAT and TMP$$$.DAT; any unguarded failure ends the program with a run-time error.
// The operations on TARVEX.DAT hold the catalogue lock while they run (catalogue_lock.h): reads
// the shared one, writes the exclusive one. They work on the one open file the lock keeps for
// the process, which is the file the name stands for whenever a holder is granted, and read it
// afresh each time: nothing read is kept from one holder to the next, so a record another node
// wrote, or a catalogue it packed, is what the next holder reads. TMP$$$.DAT is opened and
// closed by each operation. Owns CurrentRecord, RecordCount, PackRecord and PackRecordCount.
#include <cstdint>
#include <functional>

#include "catalogue/file_record.h"

namespace tarvex {

inline constexpr const char* kDatabaseName = "TARVEX.DAT";
inline constexpr const char* kPackFileName = "TMP$$$.DAT";

extern FileRecord CurrentRecord;
extern std::int32_t RecordCount;
extern FileRecord PackRecord;
extern std::int32_t PackRecordCount;

void OpenDatabase();
void CountRecords();
// CountRecords for a step that must not take a catalogue it cannot open for an empty one (a
// pack would replace it with nothing): the failure ends the program.
void CountRecordsOrEnd();
void ReadRecord(int n, FileRecord& record);
// ReadRecord of a record that another node's pack may have taken away meanwhile: false, and
// the buffer untouched, when the catalogue no longer holds record n.
bool ReadRecordIfPresent(int n, FileRecord& record);
void WriteRecord(const FileRecord& record);
void ResetRecord(FileRecord& record);

// Reads records first to last in order, as that many ReadRecord calls would, but in blocks of
// 64 KiB (or fewer records, when fewer are asked for). visit sees each record's bytes and answers true to
// stop there. The record stopped at, or else the last one read, ends up decoded in
// CurrentRecord. Gives the index stopped at, or 0. As with ReadRecord, a record missing on disk
// ends the program with a short read once the records before it have been visited.
std::int32_t ScanRecords(std::int32_t first, std::int32_t last,
                         const std::function<bool(const RecordBytes&)>& visit);

// The same scan, a block at a time: visit sees the block's count records and answers the
// position in it of the record to stop at, or count to go on. A search's test then runs in
// a loop of its own rather than through a call per record.
std::int32_t ScanRecordBlocks(
    std::int32_t first, std::int32_t last,
    const std::function<std::size_t(const RecordBytes* records, std::size_t count)>& visit);

void OpenPackFile();
void CountPackRecords();
void WritePackRecord(const FileRecord& record);
void ResetPackRecord(FileRecord& record);

// For tests: empty buffers and counts, and the plain lock wait.
void ResetDatabase();

}  // namespace tarvex
