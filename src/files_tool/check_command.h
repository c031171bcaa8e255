#pragma once
// tarvex-files check: what in TARVEX.DAT the door would stumble over or show wrongly.
#include <ostream>

namespace tarvex {

struct CheckResult {
  int problems = 0;     // found
  int unmendable = 0;   // of them, what a repair cannot mend (a file missing on disk)
  int deleted = 0;      // records marked deleted, for a pack
  bool repaired = false;
};

// Reports every problem on out, one line each. With repair, and when something can be
// mended, writes a mended copy beside the catalogue and puts it in the catalogue's place in
// one rename: record numbers their positions, text lengths within their fields, deleted marks
// 0 or 1, a zero placeholder, no partial record at the end.
CheckResult CheckCatalogue(bool repair, std::ostream& out);

}  // namespace tarvex
