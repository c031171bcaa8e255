#pragma once
// tarvex-files, the sysop's command-line tool for the catalogue. Exit codes: 0 done, 1 a check
// found problems or some files were refused, 2 a bad command line or input that cannot be
// read, 3 the catalogue could not be read or written.
#include <ostream>
#include <string>
#include <vector>

namespace tarvex {

inline constexpr int kToolDone = 0;
inline constexpr int kToolProblems = 1;
inline constexpr int kToolUsage = 2;
inline constexpr int kToolCatalogueError = 3;

// The arguments without the program name; the platform's files must be installed.
int FilesToolMain(const std::vector<std::string>& arguments, std::ostream& out,
                  std::ostream& errors);

}  // namespace tarvex
