#pragma once
// TARVEX.DAT and TMP$$$.DAT: every operation opens the file, does its work and closes it; any
// unguarded failure ends the program with a run-time error. Owns CurrentRecord, RecordCount,
// PackRecord and PackRecordCount.
#include <cstdint>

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
void ReadRecord(int n, FileRecord& record);
void WriteRecord(const FileRecord& record);
void ResetRecord(FileRecord& record);

void OpenPackFile();
void CountPackRecords();
void WritePackRecord(const FileRecord& record);
void ResetPackRecord(FileRecord& record);

// For tests: empty buffers and counts.
void ResetDatabase();

}  // namespace tarvex
