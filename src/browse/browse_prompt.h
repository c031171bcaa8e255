#pragma once
// The prompt under every list page (mark, info, help, download, next, previous, stop) and the
// download-entry prompt that collects files by name.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

// Records first to last (indices as ReadRecord counts them) are rows 1 to rows of the page.
// A page of chosen records (a search's) names the record of each row in records instead.
struct ListPage {
  std::int32_t first = 0;
  std::int32_t last = 0;
  int rows = 0;
  std::vector<std::int32_t> records;
};

enum class BrowseOutcome { NextPage, SamePage, PreviousPage, Stop };

BrowseOutcome BrowsePrompt(const ListPage& page);

// Asks for one file name at " File # n:" and leaves the pending entry of Counters: the file's
// path when it was found and fits into the time left (the entry counter then goes up by one),
// "" when the caller typed nothing or the file does not fit. A name that no record has is
// asked for again.
void DownloadEntryPrompt();

// The first record from 2 on whose name equals name, case aside (records flagged deleted
// included), read into CurrentRecord; 0 when none does. Counts the records first.
std::int32_t FindRecordByName(const std::string& name);

// Asks for names with DownloadEntryPrompt, filling the MarkList, until the caller enters none,
// a file is refused for time, or slot 20 is taken.
void CollectDownloadEntries();

}  // namespace tarvex
