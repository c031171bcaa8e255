// Catalogues of 1,000, 10,000 and 32,767 records (the format's limit, placeholder included):
// drawing a list page, the name search of the download-entry prompt when the name is nowhere,
// the duplicate check of Add Files, the count that Info, Mark and the list make, a full
// count-and-read scan, each against one plain sequential read of the same file in the same run;
// and the all-files list against that read plus one write of the list's text. Each run of the
// operation follows a run of its baseline; the counter "x_sequential" is the operation's median
// time divided by the sequential read's, "x_read_and_write" the all-files list's divided by the
// read's and the text's write, and "x_best" the best time of each divided alike.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/catalogue_ground.h"
#include "browse/browse_prompt.h"
#include "browse/file_list.h"
#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/searches.h"
#include "door/all_files.h"
#include "browse/work_place.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "platform/platform.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

using bench::ReadSequentially;

FakePlatform* fakes = nullptr;

void WriteCatalogue(int count) {
  std::string content(kRecordSize, '\0');
  content.reserve(std::size_t(count) * kRecordSize);
  for (int i = 1; i < count; ++i) {
    FileRecord record;
    record.recordNumber = i;
    record.name = "FILE" + std::to_string(i) + ".ZIP";
    record.path = "/srv/files/" + record.name;
    record.size = std::to_string(1000 + i * 37 % 900000);
    record.date = "03/05/96";
    record.downloads = i % 120;
    record.description[0] = "Description of file number " + std::to_string(i);
    record.description[1] = "A second line that says a little more";
    if (i % 3 == 0) record.description[2] = "A third line";
    RecordBytes bytes = EncodeRecord(record);
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ofstream(kDatabaseName, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

bench::CatalogueGround ground{WriteCatalogue};

void SequentialRead(benchmark::State& state) { ground.RunAgainst(state, ReadSequentially); }

// Page 1 as ListFiles reads and draws it, its prompt answered with Stop.
void ListPage(benchmark::State& state) {
  ground.RunAgainst(state, [] {
    fakes->terminal.Type("S");
    ListFiles();
  });
}

void NameSearchNotFound(benchmark::State& state) {
  ground.RunAgainst(state, [] {
    std::int32_t found = FindRecordByName("NOWHERE.ZIP");
    benchmark::DoNotOptimize(found);
  });
}

// Add Files' duplicate check of a path that is nowhere.
void DuplicateCheck(benchmark::State& state) {
  ground.RunAgainst(state, [] {
    std::int32_t found = CountLivePathMatches("/srv/files/NOWHERE.ZIP");
    benchmark::DoNotOptimize(found);
  });
}

void Count(benchmark::State& state) {
  ground.RunAgainst(state, [] {
    CountRecords();
    benchmark::DoNotOptimize(RecordCount);
  });
}

void CountAndReadAll(benchmark::State& state) {
  ground.RunAgainst(state, [] {
    CountRecords();
    for (std::int32_t index = 1; index <= RecordCount; ++index) ReadRecord(index, CurrentRecord);
  });
}

// The same scan through one opening in large blocks, as the name search reads.
void CountAndScanAllInBlocks(benchmark::State& state) {
  ground.RunAgainst(state, [] {
    CountRecords();
    ScanRecords(1, RecordCount, [](const RecordBytes&) { return false; });
  });
}

std::string ListPath(const RecordedRun& run) {
  return run.arguments.empty() ? std::string() : run.arguments.back();
}

// The list the caller's F makes, aborted at the protocol menu, against one sequential read of
// the catalogue plus one write of a text of the list's length in 64 KiB blocks.
void AllFilesListing(benchmark::State& state) {
  ground.Use(state);
  // Its length, from one list taken with Zmodem (the transfer is the fake's).
  std::int64_t length = 0;
  fakes->process.onRun = [&length](const RecordedRun& run) {
    length = std::int64_t(std::filesystem::file_size(ListPath(run)));
  };
  fakes->terminal.Type("Z");
  AllFilesList();
  fakes->process.onRun = nullptr;
  const std::string text(std::size_t(length), 'x');
  // The text goes to a new file that is deleted afterwards, as the list's own file comes and
  // goes. Written over one file again and again instead, the baseline would also pay for what
  // ext4 does when a truncated file is closed (it starts writing the file back), which the list
  // never asks of it.
  auto readAndWrite = [&text] {
    ReadSequentially();
    FileHandle out;
    TheFiles().Create("WRITTEN.TXT", out);
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
      std::size_t written = 0;
      TheFiles().Write(out, text.data() + at, std::min(kBlock, text.size() - at), written);
    }
    TheFiles().Close(out);
    TheFiles().Delete("WRITTEN.TXT");
  };
  ground.RunAgainst(
      state,
      [] {
        fakes->terminal.Type("A");
        AllFilesList();
      },
      readAndWrite, "x_read_and_write");
  state.counters["list_bytes"] = double(length);
}

BENCHMARK(SequentialRead)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(ListPage)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(NameSearchNotFound)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(DuplicateCheck)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Count)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(CountAndReadAll)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(CountAndScanAllInBlocks)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(AllFilesListing)->Apply(bench::CatalogueSizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvex

int main(int argc, char** argv) {
  using namespace tarvex;
  auto prepare = [](FakePlatform& platform) {
    fakes = &platform;
    DoorConfig.downloadProgram = "DSZ.EXE";
    // Found by the search rules; the fake process runner stands in for it.
    std::ofstream("DSZ.EXE") << "#!/bin/sh\n";
    std::filesystem::permissions("DSZ.EXE", std::filesystem::perms::owner_all);
  };
  return bench::RunCatalogueBenchmarks(argc, argv, prepare, RemoveWorkPlace);
}
