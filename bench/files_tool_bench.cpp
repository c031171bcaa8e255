// tarvex-files on the real file system: adding a folder of 10,000 small ZIP archives, each with
// a FILE_ID.DIZ (counter "files_per_second"), the same for 200 ARJ archives, each read through
// the arj program, and checking a catalogue of 32,767 records whose
// paths all name a file on disk, against one plain sequential read of the same catalogue
// (counter "x_sequential"); and the built tarvex-files checking it as a program of its own against
// a `cat` of the file to /dev/null (counter "x_cat"), with its peak memory (counter "peak_mib").
#include <archive.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/database.h"
#include "files_tool/tool_main.h"
#include "platform/locks.h"
#include "platform/platform.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kArchives = 10000;
constexpr int kArjArchives = 200;
constexpr int kRecords = 32767;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path FreshFolder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / (name + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void WriteZip(const fs::path& path, const std::string& diz) {
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open_filename(writer, path.c_str());
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "FILE_ID.DIZ");
  archive_entry_set_size(entry, la_int64_t(diz.size()));
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_write_header(writer, entry);
  archive_write_data(writer, diz.data(), diz.size());
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
}

int RunTool(const fs::path& door, std::vector<std::string> arguments) {
  Platform platform;
  platform.files = &RealFiles();
  platform.locks = &RealLocks();  // every change of the catalogue is made under its lock
  platform.process = &RealProcessRunner();
  InstallPlatform(platform);
  std::ostringstream out, errors;
  const fs::path back = fs::current_path();
  arguments.insert(arguments.begin(), {"-C", door.string()});
  int code = FilesToolMain(arguments, out, errors);
  if (code != 0) std::fprintf(stderr, "%s", errors.str().substr(0, 400).c_str());
  fs::current_path(back);
  return code;
}

// Each pass adds the folder f of the door, archives in it, to a fresh catalogue.
void MeasureAddFolder(benchmark::State& state, const fs::path& door, int archives) {
  double seconds = 0;
  for (auto _ : state) {
    fs::remove(door / kDatabaseName);
    const auto start = Clock::now();
    if (RunTool(door, {"add", "--dir", "f"}) != 0) state.SkipWithError("add failed");
    seconds += SecondsSince(start);
  }
  state.counters["files_per_second"] = double(archives) * double(state.iterations()) / seconds;
}

void BM_AddFolderOfZips(benchmark::State& state) {
  const fs::path door = FreshFolder("tarvex-bench-add-");
  fs::create_directories(door / "f");
  for (int n = 0; n < kArchives; ++n)
    WriteZip(door / "f" / ("F" + std::to_string(n) + ".ZIP"),
             "File number " + std::to_string(n) + "\r\nA small test archive\r\n");
  MeasureAddFolder(state, door, kArchives);
  fs::remove_all(door);
}
BENCHMARK(BM_AddFolderOfZips)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AddFolderOfArjs(benchmark::State& state) {
  const fs::path door = FreshFolder("tarvex-bench-arj-");
  fs::create_directories(door / "stage");
  fs::create_directories(door / "f");
  std::ofstream(door / "stage" / "FILE_ID.DIZ") << "An ARJ archive\r\nfor the benchmark\r\n";
  const std::string make = "cd '" + door.string() + "/stage' && arj a ../one.arj FILE_ID.DIZ >/dev/null";
  if (std::system(make.c_str()) != 0) {
    state.SkipWithError("arj a failed");
    fs::remove_all(door);
    return;
  }
  for (int n = 0; n < kArjArchives; ++n)
    fs::copy_file(door / "one.arj", door / "f" / ("F" + std::to_string(n) + ".ARJ"));
  MeasureAddFolder(state, door, kArjArchives);
  // A run that never reached arj would be measured as a fast one.
  std::ifstream catalogue(door / kDatabaseName, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(catalogue), {});
  if (bytes.find("An ARJ archive") == std::string::npos) state.SkipWithError("no description read");
  fs::remove_all(door);
}
BENCHMARK(BM_AddFolderOfArjs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A fresh door folder whose catalogue is full: its records all name the one file A.ZIP there.
fs::path FullCatalogueFolder(const std::string& name) {
  const fs::path door = FreshFolder(name);
  std::ofstream(door / "A.ZIP") << "a";
  std::string content(kRecordSize, '\0');
  for (int n = 1; n < kRecords; ++n) {
    FileRecord record;
    record.recordNumber = n;
    record.path = "A.ZIP";
    record.name = "A.ZIP";
    record.size = "1";
    record.date = "01/02/95";
    record.description[0] = "Description " + std::to_string(n);
    RecordBytes bytes = EncodeRecord(record);
    content.append(bytes.begin(), bytes.end());
  }
  std::ofstream(door / kDatabaseName, std::ios::binary) << content;
  return door;
}

void BM_CheckFullCatalogue(benchmark::State& state) {
  const fs::path door = FullCatalogueFolder("tarvex-bench-check-");
  // One plain read of the whole file in 64 KB blocks, the floor a check is measured against.
  auto sequential = [&] {
    std::ifstream in(door / kDatabaseName, std::ios::binary);
    std::vector<char> block(64 * 1024);
    std::size_t total = 0;
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
      total += std::size_t(in.gcount());
    benchmark::DoNotOptimize(total);
  };
  double floor = 1e9;
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    sequential();
    floor = std::min(floor, SecondsSince(start));
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (RunTool(door, {"check"}) != 0) state.SkipWithError("check found problems");
    seconds += SecondsSince(start);
  }
  state.counters["sequential_ms"] = floor * 1000;
  state.counters["x_sequential"] = seconds / double(state.iterations()) / floor;
  fs::remove_all(door);
}
BENCHMARK(BM_CheckFullCatalogue)->Unit(benchmark::kMillisecond)->UseRealTime();

extern "C" char** environ;

// Runs the program with its output to /dev/null; its time from the spawn to its end.
double SpawnSeconds(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = SecondsSince(start);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_CheckProgramAgainstCat(benchmark::State& state) {
  const fs::path door = FullCatalogueFolder("tarvex-bench-check-cat-");
  const std::string tool = std::string(TARVEX_BINARY_DIR) + "/tarvex-files";
  const std::string catalogue = (door / kDatabaseName).string();
  double check = 0, cat = 0;
  for (auto _ : state) {
    const double one = SpawnSeconds({"/bin/cat", catalogue});
    const double two = SpawnSeconds({tool, "-C", door.string(), "check"});
    if (one < 0 || two < 0) state.SkipWithError("cat or check failed");
    cat += one;
    check += two;
  }
  state.counters["cat_ms"] = cat / double(state.iterations()) * 1000;
  state.counters["x_cat"] = check / cat;
  // The peak memory from GNU time, when it is there: a child spawned from this process starts
  // with this process's peak as its own, so the kernel's count for it says nothing.
  const fs::path peak = door / "peak";
  if (access("/usr/bin/time", X_OK) == 0 &&
      SpawnSeconds({"/usr/bin/time", "-f", "%M", "-o", peak.string(), tool, "-C", door.string(),
                    "check"}) >= 0) {
    long kib = 0;
    std::ifstream(peak) >> kib;
    state.counters["peak_mib"] = double(kib) / 1024;
  }
  fs::remove_all(door);
}
BENCHMARK(BM_CheckProgramAgainstCat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarvex

BENCHMARK_MAIN();
