#pragma once
// Catalogue-wide searches. Each counts the records first and reads them in large blocks
// through one opening of TARVEX.DAT (ScanRecords), as that many ReadRecord calls would see
// them; CurrentRecord holds the last record looked at afterwards. The count and the scan are
// one step under the shared catalogue lock, so a pack on another node cannot come between.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

// The live records, placeholder included, whose path equals the text without regard to case
// (a-z as A-Z): the duplicates of a path about to be added. The empty text matches the
// placeholder.
std::int32_t CountLivePathMatches(const std::string& path);
// The first record from record 2 on whose name contains the text without regard to case,
// deleted records included; 0 when none does or the text is empty. The record found is in
// CurrentRecord.
std::int32_t FindNameContaining(const std::string& text);
// The first record from record 2 on whose name equals the text without regard to case, deleted
// records included; 0 when none does. The record found is in CurrentRecord.
std::int32_t FindNameEqual(const std::string& text);
// Every record, placeholder included, whose path is exactly the text.
std::vector<std::int32_t> RecordsWithPath(const std::string& path);

}  // namespace tarvex
