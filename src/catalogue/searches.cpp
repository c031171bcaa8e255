#include "catalogue/searches.h"

#include "catalogue/database.h"

namespace tarvex {

namespace {

// Only a-z change: the other code-page-437 letters have no single upper-case form the door
// has ever used.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::int32_t CountLivePathMatches(const std::string& path) {
  const std::string wanted = Upper(path);
  std::int32_t matches = 0;
  CountRecords();
  ScanRecords(1, RecordCount, [&](const RecordBytes& bytes) {
    if (!DecodeDeleted(bytes) && Upper(DecodePath(bytes)) == wanted) ++matches;
    return false;
  });
  return matches;
}

std::int32_t FindNameContaining(const std::string& text) {
  CountRecords();
  if (text.empty()) return 0;
  const std::string wanted = Upper(text);
  return ScanRecords(2, RecordCount, [&wanted](const RecordBytes& bytes) {
    return Upper(DecodeName(bytes)).find(wanted) != std::string::npos;
  });
}

std::vector<std::int32_t> RecordsWithPath(const std::string& path) {
  std::vector<std::int32_t> found;
  std::int32_t index = 0;
  CountRecords();
  ScanRecords(1, RecordCount, [&](const RecordBytes& bytes) {
    ++index;
    if (DecodePath(bytes) == path) found.push_back(index);
    return false;
  });
  return found;
}

}  // namespace tarvex
