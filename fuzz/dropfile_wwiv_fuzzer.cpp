// CHAIN.TXT as the BBS writes it, read for BBS type WWIV.
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvex::FuzzDropFile("WWIV", {{"CHAIN.TXT", tarvex::Bytes(data, size)}});
  return 0;
}
