#pragma once
// The three options of TARVEX.CFG that only the application uses (lines 6-8), and the sysop
// decision made from line 6.
namespace tarvex {

// Reads the configuration file named by the first parameter again, skips lines 1-5 and takes
// lines 6-8 into sysopLevel, downloadProgram and allowOverTime as they stand (a missing line is
// empty). A file that cannot be read ends the program with a run-time error.
void ReadDoorOptions();

// The caller's security level, as plain decimal text, equals sysopLevel character for
// character.
bool IsSysop();

}  // namespace tarvex
