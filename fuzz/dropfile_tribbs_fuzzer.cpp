// TRIBBS.SYS as the BBS writes it, read for BBS type TRIBBS.
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvex::FuzzDropFile("TRIBBS", {{"TRIBBS.SYS", tarvex::Bytes(data, size)}});
  return 0;
}
