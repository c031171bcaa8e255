#pragma once
// What a transfer program says of each file it was given, in the DSZLOG file that BBSes have
// long named for it: one line per file, as
//   Z  46532 38400 bps 3200 cps   0 errors     0 1024 /bbs/files/GAME.ZIP -1
// (code letter, bytes, rate, "bps", characters per second, "cps", errors, "errors", flow stops,
// block size, path, serial number). The file comes from a program outside the door and is read
// as hostile: a bounded length, and only what names a file of the run is used.
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

struct FileReport {
  std::string path;
  bool sent = false;  // the code letter is E or L (either case) for a file that failed
};

// The reports of the lines that have one: a line that does not begin with a letter, has fewer
// than three fields or is longer than any report can be is no report. The path is the field
// before the last one; a line with all the fields has it from the field after the block size to
// the last field, blanks inside included.
std::vector<FileReport> ParseTransferLog(const std::string& text);

// What the log says of that path: the last report that names it exactly; none when no line
// does.
std::optional<bool> ReportedSent(const std::vector<FileReport>& reports, const std::string& path);

// The log as the program left it, its first 64 KiB at most; none when the program wrote no log
// (no such file, or none that can be read).
std::optional<std::string> ReadTransferLog(const std::string& path);

}  // namespace tarvex
