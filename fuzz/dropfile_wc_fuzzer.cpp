// CALLINFO.BBS as the BBS writes it, read for BBS type WC.
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvex::FuzzDropFile("WC", {{"CALLINFO.BBS", tarvex::Bytes(data, size)}});
  return 0;
}
