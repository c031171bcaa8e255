#pragma once
// The maintenance screens driven directly, on the browsing ground (plain mode, so the bytes
// sent read as text): the archivers are test files in the directory, found by RunProgram
// there and nowhere else.
#include <cstdlib>
#include <string>
#include <vector>

#include "browse/browse_fixture.h"

namespace tarvex {

class SysopFixture : public BrowseFixture {
 protected:
  std::string savedPath;

  void SetUp() override {
    BrowseFixture::SetUp();
    if (const char* path = std::getenv("PATH")) savedPath = path;
    setenv("PATH", "/nonexistent", 1);
    scenario.WriteFile("PKUNZIP.EXE", "#!/bin/sh\n");
    scenario.WriteFile("ARJ.EXE", "#!/bin/sh\n");
  }

  void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

  // The program runs as the archiver would: FILE_ID.DIZ (under the name given) appears.
  void ArchiverWrites(const std::string& name, const std::string& content) {
    scenario.fakes.process.onRun = [this, name, content](const RecordedRun&) {
      scenario.WriteFile(name, content);
    };
  }

  std::vector<std::string> ArgumentsOfRuns() const {
    std::vector<std::string> runs;
    for (const RecordedRun& run : scenario.fakes.process.runs) {
      std::string line = run.program;
      for (const std::string& argument : run.arguments) line += " [" + argument + "]";
      runs.push_back(line);
    }
    return runs;
  }
};

}  // namespace tarvex
