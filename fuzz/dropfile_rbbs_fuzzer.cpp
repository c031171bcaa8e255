// DORINFO1.DEF as the BBS writes it, read for BBS type RBBS.
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvex::FuzzDropFile("RBBS", {{"DORINFO1.DEF", tarvex::Bytes(data, size)}});
  return 0;
}
