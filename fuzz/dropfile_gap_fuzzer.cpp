// DOOR.SYS as the BBS writes it, read for BBS type GAP.
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvex::FuzzDropFile("GAP", {{"DOOR.SYS", tarvex::Bytes(data, size)}});
  return 0;
}
