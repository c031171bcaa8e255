// Search Files and New Files over catalogues of 1,000, 10,000 and 32,767 records (the format's
// limit, placeholder included), each against one plain sequential read of the same file in the
// same run: a text found nowhere (the whole catalogue is scanned), a text of common letters found
// nowhere (many places to look at twice), a text found only in the last record, and a date
// later than every record's. Each run follows a sequential read; the counter "x_sequential" is
// the operation's median time divided by the read's, "x_best" the best of each divided alike.
// Records carry one to ten description lines of words, as FILE_ID.DIZ texts do.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/catalogue_ground.h"
#include "browse/file_list.h"
#include "catalogue/database.h"
#include "catalogue/find_records.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

FakePlatform* fakes = nullptr;

const char* const kWords[] = {"the",   "best",   "game",  "of",     "all",    "time",  "with",
                              "sound", "blaster", "VGA",  "support", "shareware", "version",
                              "utility", "for",   "DOS",  "and",    "Windows", "new",   "release",
                              "fixes", "bugs",    "adds", "levels", "music",  "editor"};

std::string Words(std::mt19937& random) {
  std::string line;
  while (line.size() < 30) {
    if (!line.empty()) line += ' ';
    line += kWords[random() % (sizeof kWords / sizeof kWords[0])];
  }
  return line.substr(0, 42);
}

void WriteCatalogue(int count) {
  std::mt19937 random(7);
  std::string content(kRecordSize, '\0');
  content.reserve(std::size_t(count) * kRecordSize);
  for (int i = 1; i < count; ++i) {
    FileRecord record;
    record.recordNumber = i;
    record.name = "FILE" + std::to_string(i) + ".ZIP";
    record.path = "/srv/files/" + record.name;
    record.size = std::to_string(1000 + i * 37 % 900000);
    record.date = "03/05/96";
    const int lines = 1 + int(random() % 10);
    for (int line = 0; line < lines; ++line) record.description[std::size_t(line)] = Words(random);
    if (i == count - 1) record.description[0] = "The only LASTWORD here";
    RecordBytes bytes = EncodeRecord(record);
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ofstream(kDatabaseName, std::ios::binary)
      .write(content.data(), std::streamsize(content.size()));
}

bench::CatalogueGround ground{WriteCatalogue};

void SequentialRead(benchmark::State& state) { ground.RunAgainst(state, bench::ReadSequentially); }

// The list of the records that hold the text, as Search Files makes it; a first page, if any,
// is left at once with Stop.
void Search(benchmark::State& state, const std::string& text) {
  const SearchText search = MakeSearchText(text);
  ground.RunAgainst(state, [&search] {
    fakes->terminal.Type("S");
    bool found = ListChosenFiles([&search](const RecordBytes* records, std::size_t count) {
      return FirstHoldingText(records, count, search);
    });
    benchmark::DoNotOptimize(found);
  });
}

void SearchNotFound(benchmark::State& state) { Search(state, "NOWHERE"); }
void SearchCommonLettersNotFound(benchmark::State& state) { Search(state, "the gamex"); }
void SearchFoundInTheLastRecord(benchmark::State& state) { Search(state, "lastword"); }

void NewFilesNotFound(benchmark::State& state) {
  const std::int32_t from = DateKey("12/23/26");
  ground.RunAgainst(state, [from] {
    bool found = ListChosenFiles([from](const RecordBytes* records, std::size_t count) {
      return FirstDatedFrom(records, count, from);
    });
    benchmark::DoNotOptimize(found);
  });
}

BENCHMARK(SequentialRead)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchNotFound)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchCommonLettersNotFound)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchFoundInTheLastRecord)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(NewFilesNotFound)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvex

int main(int argc, char** argv) {
  return tarvex::bench::RunCatalogueBenchmarks(
      argc, argv, [](tarvex::FakePlatform& platform) { tarvex::fakes = &platform; });
}
