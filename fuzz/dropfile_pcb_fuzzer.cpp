// PCBOARD.SYS (the input's first 128 bytes, its one record) and USERS (the rest), read for BBS
// type PCB.
#include <algorithm>

#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t record = std::min<std::size_t>(size, 128);
  tarvex::FuzzDropFile("PCB", {{"PCBOARD.SYS", tarvex::Bytes(data, record)},
                               {"USERS", tarvex::Bytes(data + record, size - record)}});
  return 0;
}
