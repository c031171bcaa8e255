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
std::string EntryNumber(const FileRecord& record, std::int64_t number) {
  if (IsMarked(record.path)) return "*";
  return IntToText(number);
}

// Description lines after the first empty one are not part of the description. A line is cut
// to its row before it is made safe, so that the cut leaves no half sequence.
std::string DescriptionLine(const FileRecord& record, int line, std::size_t width) {
  return line < DescriptionLength(record) ? SafeDescriptionLine(record.description[line], width)
                                          : std::string();
}

void WriteFirstLine(const FileRecord& record, std::int64_t number) {
  PrintInColor(15, "[");
  PrintInColor(9, EntryNumber(record, number));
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

void WriteEntry(const FileRecord& record, std::int64_t number) {
  NewLine();
  WriteFirstLine(record, number);
  WriteSecondLine(record);
}

// A page of chosen records, and where the scan for the next page begins (0: none follows).
struct ChosenPage {
  ListPage page;
  std::vector<FileRecord> records;
  std::int32_t next = 0;
};

// From record start on: the first seven chosen records, and the eighth, where the next page
// begins. The caller holds the lock and has counted.
ChosenPage ReadChosenPage(std::int32_t start, const RecordChoice& choose) {
  ChosenPage chosen;
  std::int32_t blockAt = start;
  auto visit = [&](const RecordBytes* records, std::size_t count) {
    const std::int32_t at = blockAt;
    blockAt += static_cast<std::int32_t>(count);
    for (std::size_t i = choose(records, count); i < count;) {
      if (chosen.records.size() == std::size_t(kPageRows)) return i;
      chosen.records.push_back(DecodeRecord(records[i]));
      chosen.page.records.push_back(at + static_cast<std::int32_t>(i));
      const std::size_t after = i + 1;
      i = after + choose(records + after, count - after);
    }
    return count;
  };
  chosen.next = ScanRecordBlocks(start, RecordCount, visit);
  if (!chosen.records.empty()) {
    chosen.page.first = chosen.page.records.front();
    chosen.page.last = chosen.page.records.back();
    chosen.page.rows = int(chosen.records.size());
  }
  return chosen;
}

void ShowChosenPage(const ChosenPage& chosen) {
  for (std::size_t row = 0; row < chosen.records.size(); ++row) {
    CurrentRecord = chosen.records[row];
    WriteEntry(CurrentRecord, std::int64_t(row) + 1);
  }
  if (chosen.next == 0) {
    DoorSetColor(14, 0);
    PrintLine("End of List");
  }
}

// Page k after the caller's answer at the prompt; false when the answer ends the list (Stop,
// or Continue on its last page).
bool TurnPage(BrowseOutcome outcome, bool onLastPage, std::int32_t& k) {
  switch (outcome) {
    case BrowseOutcome::NextPage:
      if (onLastPage) return false;
      ++k;
      return true;
    case BrowseOutcome::SamePage:
      return true;
    case BrowseOutcome::PreviousPage:
      if (k > 1) --k;
      return true;
    case BrowseOutcome::Stop:
      return false;
  }
  return false;
}

}  // namespace

void WriteListEntry() {
  WriteEntry(CurrentRecord, std::int64_t(CurrentRecord.recordNumber) - ListView.pageOffset);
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
    if (!TurnPage(outcome, page.last >= RecordCount, k)) return;
  }
}

bool ListChosenFiles(const RecordChoice& choose) {
  ListView = ListViewRecord{};
  // Where the scan for each page seen so far begins: page k's at starts[k - 1].
  std::vector<std::int32_t> starts{2};
  std::int32_t k = 1;
  bool shown = false;
  for (;;) {
    ListView.pageOffset = kPageRows * (k - 1);
    ChosenPage chosen;
    {
      CatalogueLock hold(LockKind::Shared);
      CountRecords();
      chosen = ReadChosenPage(starts[std::size_t(k) - 1], choose);
    }
    // A page that another node's pack took away ends the list, as in the whole list.
    if (chosen.records.empty()) return shown;
    if (!shown) NewPage();
    shown = true;
    starts.resize(std::size_t(k));
    if (chosen.next != 0) starts.push_back(chosen.next);
    ShowChosenPage(chosen);
    BrowseOutcome outcome = BrowsePrompt(chosen.page);
    NewPage();
    if (!TurnPage(outcome, chosen.next == 0, k)) return true;
  }
}

void ResetListView() { ListView = ListViewRecord{}; }

}  // namespace tarvex
