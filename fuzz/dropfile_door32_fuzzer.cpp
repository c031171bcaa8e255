// DOOR32.SYS as the BBS writes it, read for BBS type DOOR32.
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvex::FuzzDropFile("DOOR32", {{"DOOR32.SYS", tarvex::Bytes(data, size)}});
  return 0;
}
