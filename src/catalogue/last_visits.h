#pragma once
// TARVEX.USR: the date of each caller's last visit, for New Files. One line per caller name,
//   MM/DD/YY NAME
// the name with every byte outside 33-126, and "%", written as %XX (hexadecimal), so that no
// name (a drop file's bytes: blanks, line ends, control and code-page-437 bytes) can run into
// another line or field. Names are compared without regard to letter case (UpperLetter437).
// The file is read under the shared catalogue lock and replaced whole under the exclusive one,
// read again once that is held, so that sessions ending on several nodes at once all keep their
// visits. A line that does not read so is no visit: a missing or damaged file is "no last
// visit", and its bad lines are gone when it is next written.
#include <string>
#include <vector>

namespace tarvex {

inline constexpr const char* kVisitsName = "TARVEX.USR";

struct Visit {
  std::string date;  // MM/DD/YY
  std::string name;  // as the drop file gave it
};

// The file's text and back; ParseVisits leaves out the lines that do not read well, and of two
// lines for one name keeps the later.
std::string VisitsText(const std::vector<Visit>& visits);
std::vector<Visit> ParseVisits(const std::string& text);

// The visits the file holds now.
std::vector<Visit> ReadVisits();
// The date of the name's last visit, "" when there is none.
std::string LastVisitDate(const std::string& name);
// The name's visit on that date, in place of its last one. Answers 0 or the errno of the failed
// write (the old file is then as it was); an empty name is not kept. A lock that stays taken
// ends the program as the catalogue's operations do.
int RecordVisit(const std::string& name, const std::string& date);
// Takes the name's entry out: 0 when it was there and is gone, ENOENT when there was none, or
// the errno of the failed write.
int ForgetVisit(const std::string& name);

}  // namespace tarvex
