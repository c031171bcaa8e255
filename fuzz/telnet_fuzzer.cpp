// What a caller's telnet client sends, split at one point into two reads: the split never
// changes what comes out, nothing comes out longer than went in, and what the door sends,
// escaped, filters back to itself.
#include "fuzz/fuzz_ground.h"
#include "line/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  if (size == 0) return 0;
  const std::size_t split = data[0] % size;
  const bool crRule = data[0] & 0x80;
  std::string whole, wholeReplies, pieces, piecesReplies;
  TelnetState one;
  TelnetFilterInput(one, data, size, crRule, whole, wholeReplies);
  TelnetState two;
  TelnetFilterInput(two, data, split, crRule, pieces, piecesReplies);
  TelnetFilterInput(two, data + split, size - split, crRule, pieces, piecesReplies);
  FuzzCheck(whole == pieces && wholeReplies == piecesReplies);
  FuzzCheck(whole.size() <= size);

  std::string escaped, back, replies;
  TelnetEscapeOutput(data, size, escaped);
  TelnetState caller;
  TelnetFilterInput(caller, reinterpret_cast<const std::uint8_t*>(escaped.data()), escaped.size(),
                    false, back, replies);
  FuzzCheck(back == Bytes(data, size) && replies.empty());
  return 0;
}
