#include "browse/file_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "browse/browse_prompt.h"
#include "browse/estimate.h"
#include "browse/marklist.h"
#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/description_text.h"
#include "console/convert.h"
#include "console/output.h"
#include "doorkit/console.h"
#include "doorkit/text.h"
#include "doorkit/session.h"

namespace tarvex {

ListViewRecord ListView;

namespace {

constexpr int kPageRows = 7;

// The shown number is worked out in 64 bits: a damaged recordNumber must not overflow.
std::string EntryNumber(const FileRecord& record) {
  if (IsMarked(record.path)) return "*";
  return IntToText(std::int64_t(record.recordNumber) - ListView.pageOffset);
}

// Description lines after the first empty one are not part of the description. A line is cut
// to its row before it is made safe, so that the cut leaves no half sequence.
std::string DescriptionLine(const FileRecord& record, int line, std::size_t width) {
  return line < DescriptionLength(record) ? SafeDescriptionLine(record.description[line], width)
                                          : std::string();
}

void WriteFirstLine(const FileRecord& record) {
  PrintInColor(15, "[");
  PrintInColor(9, EntryNumber(record));
  PrintInColor(15, "]");
  PrintInColor(14, PadRight(UpperText(" " + SafeFieldText(record.name)), 16));
  PrintInColor(10, PadLeft(SafeFieldText(SizeShown(record.size)), 6));
  PrintInColor(14, PadRight("  " + SafeFieldText(record.date), 9));
  PrintInColor(4, "|");
  DoorSetColor(2, 0);
  PrintLine(DescriptionLine(record, 0, 41));
}

void WriteSecondLine(const FileRecord& record) {
  PrintInColor(3, "    Dwnlds: " + PadLeft(Head(IntToText(record.downloads), 2), 2));
  PrintInColor(15, PadLeft("DL Time  ", 13));
  Print(PadRight(Head(TransferTime(record.size, DoorSession.lineSpeed), 7), 7));
  PrintInColor(4, "|");
  if (DescriptionLine(record, 2, kDescriptionWidth).empty()) {
    PrintInColor(2, DescriptionLine(record, 1, kDescriptionWidth));
  } else {
    PrintInColor(2, DescriptionLine(record, 1, 35));
    PrintInColor(15, " *Info*");
  }
  NewLine();
}

ListPage PageOf(std::int32_t k) {
  ListPage page;
  page.first = kPageRows * k - 5;
  page.last = std::min(kPageRows * k + 1, RecordCount);
  page.rows = page.last - page.first + 1;
  return page;
}

// The page's records are read first, in one block, and shown afterwards: the caller's line may
// hold the output back (XOFF) for long, and no lock is kept over that.
std::vector<FileRecord> ReadPage(const ListPage& page) {
  std::vector<FileRecord> records;
  records.reserve(std::size_t(page.rows));
  ScanRecords(page.first, page.last, [&records](const RecordBytes& bytes) {
    records.push_back(DecodeRecord(bytes));
    return false;
  });
  return records;
}

void ShowPage(const ListPage& page, const std::vector<FileRecord>& records) {
  for (std::int32_t index = page.first; index <= page.last; ++index) {
    CurrentRecord = records[std::size_t(index - page.first)];
    WriteListEntry();
    if (index == RecordCount) {
      DoorSetColor(14, 0);
      PrintLine("End of List");
    }
  }
}

}  // namespace

void WriteListEntry() {
  NewLine();
  WriteFirstLine(CurrentRecord);
  WriteSecondLine(CurrentRecord);
}

void ListFiles() {
  ListView = ListViewRecord{};
  CountRecords();
  NewPage();
  if (RecordCount < 2) return;
  std::int32_t k = 1;
  for (;;) {
    ListView.pageOffset = kPageRows * (k - 1);
    ListPage page;
    std::vector<FileRecord> records;
    {
      // Counted and read as one step: another node may have appended or packed since the
      // last page. A page that no longer exists ends the list.
      CatalogueLock hold(LockKind::Shared);
      CountRecords();
      page = PageOf(k);
      if (page.rows < 1) return;
      records = ReadPage(page);
    }
    ShowPage(page, records);
    BrowseOutcome outcome = BrowsePrompt(page);
    NewPage();
    switch (outcome) {
      case BrowseOutcome::NextPage:
        if (page.last >= RecordCount) return;
        ++k;
        break;
      case BrowseOutcome::SamePage:
        break;
      case BrowseOutcome::PreviousPage:
        if (k > 1) --k;
        break;
      case BrowseOutcome::Stop:
        return;
    }
  }
}

void ResetListView() { ListView = ListViewRecord{}; }

}  // namespace tarvex
