#pragma once
// What the line benchmarks share: a caller on the master side of a pty pair, and the door set
// up on the real Linux layer with that pair's slave as COM1.
#include <string>

namespace tarvex::bench {

struct CallerPty {
  int master = -1;
  std::string slave;

  bool Open();
  void Close();
};

// Installs the real platform with the headless terminal, resets the session for a caller at
// 38400 bps with plenty of time and opens COM1 on the slave. False when the line would not open.
bool StartDoor(const std::string& slave, bool graphics);

}  // namespace tarvex::bench
