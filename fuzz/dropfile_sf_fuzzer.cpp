// SFDOORS.DAT as the BBS writes it, read for BBS type SF.
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvex::FuzzDropFile("SF", {{"SFDOORS.DAT", tarvex::Bytes(data, size)}});
  return 0;
}
