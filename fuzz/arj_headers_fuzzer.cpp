// Any bytes as an ARJ archive: its headers are read without a fault, every member read is
// within its header, and reading the same bytes again gives the same members.
#include "files_tool/arj_headers.h"
#include "fuzz/fuzz_ground.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  FreshGround();
  WriteScratchFile("FUZZ.ARJ", Bytes(data, size));
  std::vector<ArjMember> members, again;
  const bool whole = ReadArjMembers(ScratchFolder() + "FUZZ.ARJ", members);
  FuzzCheck(ReadArjMembers(ScratchFolder() + "FUZZ.ARJ", again) == whole);
  FuzzCheck(members.size() == again.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    FuzzCheck(members[i].name == again[i].name && members[i].crc == again[i].crc);
    FuzzCheck(members[i].name.find('\0') == std::string::npos && members[i].name.size() < 2600);
  }
  return 0;
}
