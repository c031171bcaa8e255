#pragma once
// Fakes of the Linux layer for tests: a virtual clock, a scripted local keyboard, a scripted
// caller line and a process runner that records what it was asked to run.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/fake_locks.h"
#include "line/line.h"
#include "platform/platform.h"
#include "screen/terminal.h"

namespace tarvex {

// Virtual time in milliseconds since the session's midnight; events are due at a moment. The
// time of day shown is nowMs moved by wallStepMs, as a wall clock stepped by NTP or a DST
// change would be; elapsed time and ticks follow nowMs alone.
class FakeClock : public Clock {
 public:
  std::int64_t nowMs = 12 * 3600 * 1000LL;  // noon unless a test says otherwise
  std::int64_t wallStepMs = 0;
  std::int64_t waitedMs = 0;                // total time spent in waits and pauses
  CalendarDate today{2026, 12, 23};
  // Tells the clock when the next scripted input is due, so a wait ends there.
  std::function<std::int64_t(const WaitSet&)> nextEventMs;
  std::function<bool(const WaitSet&)> inputWaiting;

  void SetTime(int hours, int minutes, int seconds);
  TimeOfDay Now() override;
  CalendarDate Today() override { return today; }
  std::int64_t ElapsedMs() override { return nowMs; }
  std::uint32_t Ticks() override;
  void Pause(int milliseconds) override;
  void WaitForInput(const WaitSet& watched, int milliseconds) override;
};

struct ScriptedKey {
  std::int64_t atMs = 0;  // due from this virtual moment on (0: at once)
  LocalKey key;
};

class FakeTerminal : public Terminal {
 public:
  explicit FakeTerminal(FakeClock& clock) : clock_(clock) {}
  bool display = true;
  std::deque<ScriptedKey> keys;
  std::deque<std::string> plainLines;  // typed answers to ReadPlainLine
  std::string plainOutput;             // what WritePlain wrote
  bool opened = false;
  int openCount = 0;
  int closeCount = 0;
  int suspendCount = 0;
  int showCount = 0;

  void Type(const std::string& text, std::int64_t atMs = 0);
  void PressExtended(std::uint8_t scanCode, std::int64_t atMs = 0);

  bool HasDisplay() override { return display; }
  void WritePlain(const std::string& text) override { plainOutput += text; }
  bool ReadPlainLine(std::string& line) override;
  void Open() override;
  void Close() override;
  void Show(const TextScreen&) override { ++showCount; }
  bool KeyWaiting() override;
  LocalKey ReadKey() override;
  void Suspend() override { ++suspendCount; }
  void Resume() override {}
  int InputFd() override { return -1; }

 private:
  FakeClock& clock_;
};

struct ScriptedByte {
  std::int64_t atMs = 0;
  std::uint8_t byte = 0;
};

// The caller's side. Bytes the door sends collect in sent; bytes typed by the caller are
// delivered when due; the carrier drops at hangUpAtMs.
struct FakeLineState {
  std::deque<ScriptedByte> incoming;
  std::string sent;
  std::int64_t hangUpAtMs = -1;
  bool ctsBlocked = false;
  // How many bytes the line takes before it is full (a test gives it room again); unlimited
  // unless a test sets it.
  std::size_t room = SIZE_MAX;
  std::int32_t speed = 0;
  int dataBits = 0, parity = -1, stopBits = 0;
  bool open = false;
  bool closed = false;
  int port = 0;
  int handle = -1;  // the descriptor a DOOR32.SYS line was opened on
  bool telnet = false;
  // Called after every send, so a test can answer what the door sent (a terminal's reply).
  std::function<void(FakeLineState&)> onSend;
};

class FakeLine : public Line {
 public:
  FakeLine(FakeLineState& state, FakeClock& clock) : state_(state), clock_(clock) {}
  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override;
  std::size_t Send(const std::uint8_t* data, std::size_t size, int timeoutMs) override;
  bool Carrier() override;
  void SetSpeed(std::int32_t bitsPerSecond) override { state_.speed = bitsPerSecond; }
  void SetFormat(int dataBits, int parity, int stopBits) override;
  int Fd() override { return -1; }
  void Close() override { state_.closed = true; state_.open = false; }

 private:
  FakeLineState& state_;
  FakeClock& clock_;
};

class FakeLineOpener : public LineOpener {
 public:
  FakeLineOpener(FakeLineState& state, FakeClock& clock) : state_(state), clock_(clock) {}
  bool fail = false;
  // The lines it opens are the door's own telnet filter over the fake: the caller's bytes are
  // then telnet, whatever the drop file said.
  bool speaksTelnet = false;
  std::unique_ptr<Line> Open(int port, std::string& error) override;
  std::unique_ptr<Line> OpenHandle(int fd, bool telnet, std::string& error) override;

 private:
  std::unique_ptr<Line> Made();
  FakeLineState& state_;
  FakeClock& clock_;
};

struct RecordedRun {
  std::string program;
  std::vector<std::string> arguments;
  int lineFd = -1;
};

class FakeProcessRunner : public ProcessRunner {
 public:
  std::vector<RecordedRun> runs;
  // Answers in order; when they run out, {0, 0}. onRun may act as the child (write files).
  std::deque<ProgramResult> results;
  std::function<void(const RecordedRun&)> onRun;
  ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                    CallerLine* line) override;
  // Filter runs are recorded in runs too, and answered in order from outputs (then nothing
  // printed, exit 0).
  std::deque<ProgramOutput> outputs;
  ProgramOutput RunForOutput(const std::string& program, const std::vector<std::string>& arguments,
                             std::size_t mostBytes, int timeLimitMs) override;
};

// All fakes together, installed as the platform (with the real file system).
struct FakePlatform {
  FakeClock clock;
  FakeTerminal terminal{clock};
  FakeLineState lineState;
  FakeLineOpener lines{lineState, clock};
  FakeProcessRunner process;
  FakeLocks locks;

  FakePlatform();
  void Install();
  // Caller bytes due at a moment.
  void CallerTypes(const std::string& text, std::int64_t atMs = 0);
};

}  // namespace tarvex
