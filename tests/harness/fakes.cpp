/*
 * Plays the clock, keyboard, caller line and child programs from scripted queues in virtual time.
 * Keys and bytes carry a due moment and can be read once nowMs reaches it; a wait moves nowMs
 * forward instead of sleeping. FakePlatform's constructor ties the clock to the terminal and line
 * queues, and Install puts the fakes in place. Queues are looked at from the front only, so input
 * must be added in order of its due time.
 */
#include "harness/fakes.h"

#include <algorithm>
#include <limits>

#include "line/telnet_line.h"

namespace tarvex {

namespace {
constexpr std::int64_t kDayMs = 86400LL * 1000;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
}  // namespace

void FakeClock::SetTime(int hours, int minutes, int seconds) {
  nowMs = (hours * 3600LL + minutes * 60 + seconds) * 1000;
}

TimeOfDay FakeClock::Now() {
  // The day is added before the second remainder because a step back can make the sum negative: at
  // nowMs 0 with a step of -3600000 this gives 23:00:00.
  std::int64_t seconds = (((nowMs + wallStepMs) % kDayMs + kDayMs) % kDayMs) / 1000;
  return TimeOfDay{int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)};
}

std::uint32_t FakeClock::Ticks() {
  // 18.2 ticks a second, multiplied before dividing to keep the fraction: noon, 43200000 ms, gives
  // 786240.
  return std::uint32_t((nowMs % kDayMs) * 182 / 10000);
}

void FakeClock::Pause(int milliseconds) {
  nowMs += milliseconds;
  waitedMs += milliseconds;
}

void FakeClock::WaitForInput(const WaitSet& watched, int milliseconds) {
  if (inputWaiting && inputWaiting(watched)) return;
  std::int64_t until = nowMs + milliseconds;
  // The wait ends at the next event if that comes first: from 1000 for 500 ms with an event at
  // 1200, it stops at 1200. An event already past counts as now, so time never runs backwards.
  if (nextEventMs) until = std::max(nowMs, std::min(until, nextEventMs(watched)));
  waitedMs += until - nowMs;
  nowMs = until;
}

void FakeTerminal::Type(const std::string& text, std::int64_t atMs) {
  for (unsigned char c : text) keys.push_back(ScriptedKey{atMs, LocalKey{c, 0}});
}

void FakeTerminal::PressExtended(std::uint8_t scanCode, std::int64_t atMs) {
  keys.push_back(ScriptedKey{atMs, LocalKey{0, scanCode}});
}

bool FakeTerminal::ReadPlainLine(std::string& line) {
  if (plainLines.empty()) return false;
  line = plainLines.front();
  plainLines.pop_front();
  return true;
}

void FakeTerminal::Open() {
  opened = true;
  ++openCount;
}

void FakeTerminal::Close() {
  // As the real terminal: giving back a terminal that was never taken over does nothing.
  if (!opened) return;
  opened = false;
  ++closeCount;
}

bool FakeTerminal::KeyWaiting() {
  return display && !keys.empty() && keys.front().atMs <= clock_.nowMs;
}

LocalKey FakeTerminal::ReadKey() {
  // Needs a key in the queue and doesn't look at its due time, so KeyWaiting must have answered
  // true first.
  LocalKey key = keys.front().key;
  keys.pop_front();
  return key;
}

std::size_t FakeLine::Receive(std::uint8_t* buffer, std::size_t size) {
  std::size_t got = 0;
  // The first byte not yet due ends the read, even with room left in the buffer.
  while (got < size && !state_.incoming.empty() && state_.incoming.front().atMs <= clock_.nowMs) {
    buffer[got++] = state_.incoming.front().byte;
    state_.incoming.pop_front();
  }
  return got;
}

std::size_t FakeLine::Send(const std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (state_.ctsBlocked) {
    // A blocked line uses up the whole timeout in virtual time and takes nothing.
    clock_.Pause(timeoutMs);
    return 0;
  }
  size = std::min(size, state_.room);
  // SIZE_MAX stands for unlimited and is not counted down. With room 10, sending 16 bytes takes
  // 10, and the next send takes 0.
  if (state_.room != SIZE_MAX) state_.room -= size;
  state_.sent.append(reinterpret_cast<const char*>(data), size);
  if (state_.onSend) state_.onSend(state_);
  return size;
}

bool FakeLine::Carrier() {
  return state_.hangUpAtMs < 0 || clock_.nowMs < state_.hangUpAtMs;
}

void FakeLine::SetFormat(int dataBits, int parity, int stopBits) {
  state_.dataBits = dataBits;
  state_.parity = parity;
  state_.stopBits = stopBits;
}

std::unique_ptr<Line> FakeLineOpener::Open(int port, std::string& error) {
  if (fail) {
    error = "no such line";
    return nullptr;
  }
  state_.open = true;
  state_.port = port;
  return Made();
}

std::unique_ptr<Line> FakeLineOpener::OpenHandle(int fd, bool telnet, std::string& error) {
  if (fail || fd < 0) {
    error = "Bad file descriptor";
    return nullptr;
  }
  state_.open = true;
  state_.handle = fd;
  state_.telnet = telnet;
  return Made();
}

std::unique_ptr<Line> FakeLineOpener::Made() {
  std::unique_ptr<Line> line = std::make_unique<FakeLine>(state_, clock_);
  // The line keeps references to the state and the clock, so both must outlive it, also beneath
  // the telnet filter.
  return speaksTelnet ? TelnetLine(std::move(line)) : std::move(line);
}

ProgramResult FakeProcessRunner::Run(const std::string& program,
                                     const std::vector<std::string>& arguments, CallerLine* line) {
  runs.push_back(RecordedRun{program, arguments, line ? line->Fd() : -1});
  // Called before the answer is taken from the queue, so onRun can still add the result for this
  // very run.
  if (onRun) onRun(runs.back());
  if (results.empty()) return ProgramResult{};
  ProgramResult result = results.front();
  results.pop_front();
  return result;
}

ProgramOutput FakeProcessRunner::RunForOutput(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              std::size_t mostBytes, int) {
  runs.push_back(RecordedRun{program, arguments, -1});
  if (onRun) onRun(runs.back());
  if (outputs.empty()) return ProgramOutput{};
  ProgramOutput output = outputs.front();
  outputs.pop_front();
  // Output of exactly mostBytes is returned whole and not marked as cut.
  if (output.printed.size() > mostBytes) {
    output.printed.resize(mostBytes);
    output.cut = true;
  }
  return output;
}

// Both callbacks capture this, so the object must stay in place for as long as its clock is used.
FakePlatform::FakePlatform() {
  // Like the real wait, only what the waiter watches can end it.
  clock.inputWaiting = [this](const WaitSet& watched) {
    if (watched.keyboard && terminal.KeyWaiting()) return true;
    return lineState.open && watched.line && watched.lineInput && !lineState.incoming.empty() &&
           lineState.incoming.front().atMs <= clock.nowMs;
  };
  clock.nextEventMs = [this](const WaitSet& watched) {
    std::int64_t next = kNever;
    if (watched.keyboard && !terminal.keys.empty())
      next = std::min(next, terminal.keys.front().atMs);
    const bool lineWatched = lineState.open && watched.line;
    if (lineWatched && watched.lineInput && !lineState.incoming.empty())
      next = std::min(next, lineState.incoming.front().atMs);
    // A hang-up ends a wait on the line even when its input isn't watched. Once it has passed it
    // is due now, so later waits on the line take no time.
    if (lineWatched && lineState.hangUpAtMs >= 0)
      next = std::min(next, std::max(clock.nowMs, lineState.hangUpAtMs));
    return next;
  };
}

// The platform receives pointers to these members, so this object must outlive their use.
void FakePlatform::Install() {
  Platform platform;
  platform.files = &RealFiles();
  platform.clock = &clock;
  platform.process = &process;
  platform.locks = &locks;
  InstallPlatform(platform);
  InstallLines(Lines{&lines});
  InstallScreen(Screen{&terminal});
}

void FakePlatform::CallerTypes(const std::string& text, std::int64_t atMs) {
  for (unsigned char c : text) lineState.incoming.push_back(ScriptedByte{atMs, c});
}

}  // namespace tarvex
