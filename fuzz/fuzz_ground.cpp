/*
 * Gives each fuzz input a reset door on newly installed fakes, within one temporary folder kept
 * for the whole process. FreshGround must come first; the input's files are then written and the
 * code under test run. A failed check traps and so ends the process.
 */
#include "fuzz/fuzz_ground.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "door/door_main.h"
#include "doorkit/dropfiles.h"
#include "doorkit/session.h"
#include "harness/exit_code.h"

namespace tarvex {

namespace {

std::string MakeScratchFolder() {
  // mkdtemp fills in the six X's in place, so pattern then holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  std::filesystem::current_path(pattern);
  // libFuzzer leaves through exit() when its runs are done.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
  });
  return pattern + "/";
}

}  // namespace

const std::string& ScratchFolder() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string& folder = *new std::string(MakeScratchFolder());
  return folder;
}

// The returned reference is good only until the next call, which replaces the fakes.
FakePlatform& FreshGround() {
  static std::unique_ptr<FakePlatform> fakes;
  ScratchFolder();
  ResetDoor();
  fakes = std::make_unique<FakePlatform>();
  fakes->Install();
  return *fakes;
}

void WriteScratchFile(const std::string& name, const std::string& content) {
  std::ofstream out(ScratchFolder() + name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

// The explicit size keeps zero bytes inside the input.
std::string Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

void RunToEnd(const std::function<void()>& run) { ExitCodeOf(run); }

// A trap is no C++ exception, so RunToEnd cannot swallow a failed check.
void FuzzCheck(bool holds) {
  if (!holds) __builtin_trap();
}

void FuzzDropFile(const std::string& keyword, const std::vector<DropFilePart>& parts) {
  FreshGround();
  for (const DropFilePart& part : parts) WriteScratchFile(part.name, part.content);
  DoorConfig.dropPath = ScratchFolder();
  RunToEnd([&] { FuzzCheck(ReadDropFile(keyword)); });
  // The folder outlives this input, so its files are removed here.
  for (const DropFilePart& part : parts) std::remove((ScratchFolder() + part.name).c_str());
}

}  // namespace tarvex
