#pragma once
// What every fuzzer stands on: a scratch directory of its own as the current directory and, for
// each input, every program-wide record reset and fresh fakes installed. An input that ends the
// program (ProgramExit) has simply run its course; any other exception escaping is a fault and
// aborts the fuzzer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness/fakes.h"

namespace tarvex {

// Resets the door's records and installs fresh fakes for the next input.
FakePlatform& FreshGround();
// The scratch directory, with a final "/".
const std::string& ScratchFolder();
void WriteScratchFile(const std::string& name, const std::string& content);

std::string Bytes(const std::uint8_t* data, std::size_t size);
// Runs the code until it returns or ends the program.
void RunToEnd(const std::function<void()>& run);
// A property every input must keep; its failure is reported as a crash.
void FuzzCheck(bool holds);

struct DropFilePart {
  std::string name;
  std::string content;
};
// Writes the parts into the scratch directory, runs the reader of the keyword on them and
// removes them again.
void FuzzDropFile(const std::string& keyword, const std::vector<DropFilePart>& parts);

}  // namespace tarvex
