#include "line/telnet_line.h"

#include <cstring>
#include <string>

#include "line/telnet.h"

namespace tarvex {

namespace {

// Answers to negotiations wait here while the caller's side takes nothing; a client that
// floods negotiations and never reads gets no more answers past this.
constexpr std::size_t kMaxOwed = 64 * 1024;
// How long the opening negotiation may wait for room on a fresh connection.
constexpr int kOpeningMs = 1000;

class TelnetFilterLine : public Line {
 public:
  explicit TelnetFilterLine(std::unique_ptr<Line> line) : inner_(std::move(line)) {
    owed_ = TelnetStartNegotiation(state_);
    FlushOwed(kOpeningMs);
  }

  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    return Filtered(buffer, size, true);
  }

  std::size_t ReceiveForChild(std::uint8_t* buffer, std::size_t size) override {
    return Filtered(buffer, size, false);
  }

  bool ReceiveTookBytes() override { return tookBytes_; }

  // Bytes count as sent once their escaped form is out. A doubled 0xFF of which only the first
  // half went out in time counts as sent as well: the other half is owed and goes first next
  // time, so the caller never sees a lone IAC followed by other data.
  std::size_t Send(const std::uint8_t* data, std::size_t size, int timeoutMs) override {
    if (!FlushOwed(timeoutMs)) return 0;
    escaped_.clear();
    TelnetEscapeOutput(data, size, escaped_);
    const std::size_t sent = inner_->Send(reinterpret_cast<const std::uint8_t*>(escaped_.data()),
                                          escaped_.size(), timeoutMs);
    std::size_t taken = 0;
    std::size_t out = 0;
    while (taken < size) {
      const std::size_t length = data[taken] == kTelnetIac ? 2 : 1;
      if (out + length > sent) break;
      out += length;
      ++taken;
    }
    if (out < sent) {
      owed_ += char(kTelnetIac);
      ++taken;
    }
    return taken;
  }

  bool Carrier() override { return inner_->Carrier(); }
  void Watched(short revents) override { inner_->Watched(revents); }
  void SetSpeed(std::int32_t bitsPerSecond) override { inner_->SetSpeed(bitsPerSecond); }
  void SetFormat(int dataBits, int parity, int stopBits) override {
    inner_->SetFormat(dataBits, parity, stopBits);
  }
  int Fd() override { return inner_->Fd(); }

  void Close() override {
    FlushOwed(kOpeningMs);
    inner_->Close();
  }

 private:
  std::unique_ptr<Line> inner_;
  TelnetState state_;
  std::string owed_;  // answers and half-sent escapes, due before anything else
  std::string escaped_;
  std::string data_;
  std::string replies_;
  bool tookBytes_ = false;  // the last read took bytes off the line, telnet or not

  // False while some of what is owed is still waiting for room.
  bool FlushOwed(int timeoutMs) {
    if (owed_.empty()) return true;
    const std::size_t sent = inner_->Send(reinterpret_cast<const std::uint8_t*>(owed_.data()),
                                          owed_.size(), timeoutMs);
    owed_.erase(0, sent);
    return owed_.empty();
  }

  // Filtering never makes the bytes more, so what is read into buffer fits back into it. One
  // read per call: a read that held nothing but telnet gives nothing, and the caller's wait goes
  // on (a client streaming commands must not keep the door from its signals and limits).
  std::size_t Filtered(std::uint8_t* buffer, std::size_t size, bool crRule) {
    FlushOwed(0);
    const std::size_t got = inner_->Receive(buffer, size);
    tookBytes_ = got > 0;
    if (got == 0) return 0;
    data_.clear();
    replies_.clear();
    TelnetFilterInput(state_, buffer, got, crRule, data_, replies_);
    if (owed_.size() < kMaxOwed) owed_ += replies_;
    FlushOwed(0);
    std::memcpy(buffer, data_.data(), data_.size());
    return data_.size();
  }
};

}  // namespace

std::unique_ptr<Line> TelnetLine(std::unique_ptr<Line> line) {
  return std::make_unique<TelnetFilterLine>(std::move(line));
}

}  // namespace tarvex
