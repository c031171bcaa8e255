// The whole door in-process for a caller on line: byte 0 chooses ANSI or plain, the line speed
// and whether downloads may exceed the time left, byte 1 is the minutes left, bytes 2-3 (little
// endian) the count of caller bytes that follow; what remains is TARVEX.DAT.
#include <algorithm>

#include "fuzz/fuzz_ground.h"
#include "harness/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  if (size < 4) return 0;
  const std::uint8_t choice = data[0];
  const std::size_t typed = std::min<std::size_t>(size - 4, data[2] | data[3] << 8);
  const char* speeds[] = {"300", "2400", "19200", "38400"};

  Scenario scenario;
  scenario.WriteConfig({"GAP", ".", "Fuzz BBS", "Fuzz Sysop", "0", "1000", "DSZ.EXE",
                        choice & 8 ? "YES" : "NO"});
  std::vector<std::string> lines(20, "0");
  lines[0] = "COM1:";
  lines[1] = speeds[choice & 3];
  lines[9] = "FUZZ CALLER";
  lines[14] = "10";
  lines[18] = std::to_string(data[1]);
  lines[19] = choice & 4 ? "GR" : "NG";
  std::string doorSys;
  for (const std::string& line : lines) doorSys += line + "\r\n";
  scenario.WriteFile("DOOR.SYS", doorSys);
  // The transfer programs only have to be found; the fake runner reports each run a success.
  scenario.WriteFile("GSZ.EXE", "#!/bin/sh\n");
  scenario.WriteFile("DSZ.EXE", "#!/bin/sh\n");
  scenario.WriteFile("TARVEX.DAT", Bytes(data + 4 + typed, size - 4 - typed));
  // The caller hangs up a second after the door answered the last byte, or (choice bit 4) falls
  // silent until the inactivity limit. Ten minutes end even a caller who holds XOFF.
  FakeLineState& line = scenario.fakes.lineState;
  FakeClock& clock = scenario.fakes.clock;
  line.hangUpAtMs = clock.nowMs + 10 * 60 * 1000;
  if (!(choice & 16))
    line.onSend = [&clock](FakeLineState& state) {
      if (state.incoming.empty()) state.hangUpAtMs = std::min(state.hangUpAtMs, clock.nowMs + 1000);
    };
  scenario.fakes.CallerTypes(Bytes(data + 4, typed));
  // 255 is a program fault that escaped as an exception.
  FuzzCheck(scenario.Run({"TARVEX.CFG"}) != 255);
  return 0;
}
