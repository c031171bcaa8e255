#include "catalogue/searches.h"

#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"

namespace tarvex {

namespace {

// Only a-z change: the other code-page-437 letters have no single upper-case form the door
// has ever used.
char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string text) {
  for (char& c : text) c = UpperLetter(c);
  return text;
}

// Compared in place: the check runs over every record of the catalogue.
bool EqualNoCase(std::string_view text, const std::string& upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (UpperLetter(text[i]) != upper[i]) return false;
  return true;
}

// The same from the end: the catalogue's paths mostly share their folder, so they differ first
// in their last bytes.
bool EqualNoCaseFromEnd(std::string_view text, const std::string& upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = text.size(); i-- > 0;)
    if (UpperLetter(text[i]) != upper[i]) return false;
  return true;
}

// The first record of first..last that match takes, through the block scan, so the test is
// inlined in the loop over each block.
template <typename Match>
std::int32_t FindRecord(std::int32_t first, std::int32_t last, const Match& match) {
  return ScanRecordBlocks(first, last, [&match](const RecordBytes* records, std::size_t count) {
    std::size_t i = 0;
    while (i < count && !match(records[i])) ++i;
    return i;
  });
}

}  // namespace

std::int32_t CountLivePathMatches(const std::string& path) {
  const std::string wanted = Upper(path);
  std::int32_t matches = 0;
  CatalogueLock hold(LockKind::Shared);
  CountRecords();
  FindRecord(1, RecordCount, [&](const RecordBytes& bytes) {
    if (!DecodeDeleted(bytes) && EqualNoCaseFromEnd(PathView(bytes), wanted)) ++matches;
    return false;
  });
  return matches;
}

std::int32_t FindNameContaining(const std::string& text) {
  CatalogueLock hold(LockKind::Shared);
  CountRecords();
  if (text.empty()) return 0;
  const std::string wanted = Upper(text);
  return ScanRecords(2, RecordCount, [&wanted](const RecordBytes& bytes) {
    return Upper(DecodeName(bytes)).find(wanted) != std::string::npos;
  });
}

std::int32_t FindNameEqual(const std::string& text) {
  const std::string wanted = Upper(text);
  CatalogueLock hold(LockKind::Shared);
  CountRecords();
  return FindRecord(2, RecordCount, [&wanted](const RecordBytes& bytes) {
    return EqualNoCase(NameView(bytes), wanted);
  });
}

std::vector<std::int32_t> RecordsWithPath(const std::string& path) {
  std::vector<std::int32_t> found;
  std::int32_t index = 0;
  CatalogueLock hold(LockKind::Shared);
  CountRecords();
  ScanRecords(1, RecordCount, [&](const RecordBytes& bytes) {
    ++index;
    if (PathView(bytes) == path) found.push_back(index);
    return false;
  });
  return found;
}

}  // namespace tarvex
