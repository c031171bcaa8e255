/*
 * Writes the catalogue's records to a stream as a table, CSV or JSON. ListCatalogue scans the
 * records, decodes each and passes it to the row writer of the chosen format, so rows go out
 * during the scan and no list is built up. It also writes what frames the rows: the CSV heading
 * and the JSON brackets. Record texts pass through DisplayText, which JsonString calls itself.
 */
#include "files_tool/list_command.h"

#include <cstdio>

#include "catalogue/database.h"
#include "files_tool/text_output.h"

namespace tarvex {

namespace {

std::vector<std::string> UsedLines(const FileRecord& record) {
  return std::vector<std::string>(record.description.begin(),
                                  record.description.begin() + DescriptionLength(record));
}

// Names are at most 12 characters and sizes 7, so the columns stay put; the path and the first
// description line close the row.
void PlainRow(std::ostream& out, std::int32_t position, const FileRecord& record) {
  char head[64];
  std::snprintf(head, sizeof head, "%5d %c ", int(position), record.deleted ? 'D' : ' ');
  // The padding is reckoned from the record's bytes, one column each, because a glyph may take
  // several bytes in UTF-8. A name of 12 leaves one blank. The counts are unsigned, so a name over
  // 13 or a size over 8 would wrap around; the date is capped at 8 and keeps at least one blank.
  out << head << DisplayText(record.name) << std::string(13 - record.name.size(), ' ')
      << std::string(8 - record.size.size(), ' ') << DisplayText(record.size) << ' '
      << DisplayText(record.date) << std::string(9 - std::min<std::size_t>(8, record.date.size()), ' ')
      << std::to_string(record.downloads) << ' ' << DisplayText(record.path) << '\n';
  for (const std::string& line : UsedLines(record)) out << "        " << DisplayText(line) << '\n';
}

void CsvRow(std::ostream& out, std::int32_t position, const FileRecord& record) {
  std::string description;
  // Each line is converted before the joining, since DisplayText would turn the "\n" between them
  // into a glyph too. CsvField then quotes the cell because of that "\n".
  for (const std::string& line : UsedLines(record))
    description += (description.empty() ? "" : "\n") + DisplayText(line);
  out << position << ',' << (record.deleted ? "yes" : "no") << ','
      << CsvField(DisplayText(record.name)) << ',' << CsvField(DisplayText(record.path)) << ','
      << CsvField(DisplayText(record.size)) << ',' << CsvField(DisplayText(record.date)) << ','
      << CsvField(std::to_string(record.downloads)) << ',' << CsvField(description) << "\r\n";
}

void JsonRecord(std::ostream& out, std::int32_t position, const FileRecord& record, bool first) {
  // The separator goes in front of a record, so the last one needs no trailing comma, which JSON
  // forbids.
  out << (first ? "\n" : ",\n") << "  {\"record\": " << position
      << ", \"deleted\": " << (record.deleted ? "true" : "false")
      << ", \"name\": " << JsonString(record.name) << ", \"path\": " << JsonString(record.path)
      << ", \"size\": " << JsonString(record.size) << ", \"date\": " << JsonString(record.date)
      << ", \"downloads\": " << record.downloads << ", \"description\": [";
  const std::vector<std::string> lines = UsedLines(record);
  for (std::size_t i = 0; i < lines.size(); ++i)
    out << (i ? ", " : "") << JsonString(lines[i]);
  out << "]}";
}

}  // namespace

void ListCatalogue(ListFormat format, std::ostream& out) {
  CountRecords();
  if (format == ListFormat::Csv)
    out << "record,deleted,name,path,size,date,downloads,description\r\n";
  if (format == ListFormat::Json) out << "[";
  std::int32_t position = 0;
  // The scan starts at the second record because the first is the placeholder. The first file is
  // thus shown as 1, the number check gives it too.
  ScanRecords(2, RecordCount, [&](const RecordBytes& bytes) {
    const FileRecord record = DecodeRecord(bytes);
    ++position;
    if (format == ListFormat::Plain) PlainRow(out, position, record);
    else if (format == ListFormat::Csv) CsvRow(out, position, record);
    else JsonRecord(out, position, record, position == 1);
    return false;
  });
  // With no file records the output is "[]" on one line.
  if (format == ListFormat::Json) out << (position ? "\n]\n" : "]\n");
}

}  // namespace tarvex
