// TARVEX.CFG: lines 1-5 as the kit reads them at start-up (for a local logon, and for a BBS
// session, whose drop file is looked up from lines 1 and 2), then lines 6-8 and the sysop
// decision as the door reads them.
#include "door/door_options.h"
#include "doorkit/startup.h"
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  for (const char* mode : {"/L", "1"}) {
    FakePlatform& fakes = FreshGround();
    WriteScratchFile("TARVEX.CFG", Bytes(data, size));
    fakes.terminal.plainLines.push_back("Sysop Local");
    CommandLine = {"TARVEX.CFG", mode};
    RunToEnd([] {
      ReadDoorConfig();
      ReadDoorOptions();
      IsSysop();
    });
  }
  return 0;
}
