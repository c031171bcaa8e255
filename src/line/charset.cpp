#include "line/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/cp437.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kUnknown = '?';
constexpr std::size_t kLongestGlyph = 3;  // every CP437 character lies in the BMP
constexpr std::size_t kScratchSize = 1024;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// UTF-8 sequence length from its first byte; 0 for a byte no sequence begins with.
std::size_t SequenceLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// What the caller gets for each byte the door sends: ASCII and the control bytes as they are,
// the upper half as its CP437 character in UTF-8.
struct Encoding {
  std::array<std::uint8_t, kLongestGlyph> bytes{};
  std::size_t length = 0;
};

const std::array<Encoding, 256>& Encodings() {
  static const std::array<Encoding, 256> table = [] {
    std::array<Encoding, 256> encodings{};
    for (int c = 0; c < 256; ++c) {
      Encoding& encoding = encodings[std::size_t(c)];
      const char* glyph = c < 0x80 ? nullptr : Cp437Glyph(std::uint8_t(c));
      encoding.length = glyph ? std::strlen(glyph) : 1;
      if (glyph) std::memcpy(encoding.bytes.data(), glyph, encoding.length);
      else encoding.bytes[0] = std::uint8_t(c);
    }
    return encodings;
  }();
  return table;
}

class Utf8FilterLine : public Line {
 public:
  explicit Utf8FilterLine(std::unique_ptr<Line> line) : line_(std::move(line)) {}

  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    // A sequence held from the last read can give one "?" more than the bytes now read.
    const std::size_t extra = held_ > 0 ? 1 : 0;
    tookBytes_ = false;
    if (size <= extra) return 0;
    std::array<std::uint8_t, kScratchSize> raw;
    const std::size_t got = line_->Receive(raw.data(), std::min(size - extra, raw.size()));
    tookBytes_ = got > 0 || line_->ReceiveTookBytes();
    std::size_t out = 0;
    for (std::size_t i = 0; i < got; ++i) Decode(raw[i], buffer, out);
    return out;
  }

  // Whole characters are handed on; when the line takes only part of one, the rest is kept and
  // goes first next time, and the character counts as taken.
  std::size_t Send(const std::uint8_t* data, std::size_t size, int timeoutMs) override {
    if (!SendHeld(timeoutMs)) return 0;
    const std::array<Encoding, 256>& encodings = Encodings();
    std::size_t taken = 0;
    while (taken < size) {
      std::size_t encoded = 0;
      std::size_t count = 0;
      while (taken + count < size && encoded + kLongestGlyph <= scratch_.size()) {
        const Encoding& encoding = encodings[data[taken + count]];
        std::memcpy(scratch_.data() + encoded, encoding.bytes.data(), encoding.length);
        encoded += encoding.length;
        ++count;
      }
      const std::size_t sent = line_->Send(scratch_.data(), encoded, timeoutMs);
      if (sent == encoded) {
        taken += count;
        continue;
      }
      // Characters wholly sent, then the one the line stopped in.
      std::size_t covered = 0;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = encodings[data[taken + i]].length;
        if (covered + length > sent) {
          if (sent > covered) {
            Hold(scratch_.data() + sent, covered + length - sent);
            return taken + i + 1;
          }
          return taken + i;
        }
        covered += length;
      }
      return taken + count;
    }
    return taken;
  }

  bool Carrier() override { return line_->Carrier(); }
  void Watched(short revents) override { line_->Watched(revents); }
  void SetSpeed(std::int32_t bitsPerSecond) override { line_->SetSpeed(bitsPerSecond); }
  void SetFormat(int dataBits, int parity, int stopBits) override {
    line_->SetFormat(dataBits, parity, stopBits);
  }
  int Fd() override { return line_->Fd(); }
  void Close() override {
    SendHeld(0);
    line_->Close();
  }
  bool ReceiveTookBytes() override { return tookBytes_; }
  // A child's bytes are never translated: the relay gets them past this filter.
  std::size_t ReceiveForChild(std::uint8_t* buffer, std::size_t size) override {
    return line_->ReceiveForChild(buffer, size);
  }
  std::size_t SendForChild(const std::uint8_t* data, std::size_t size, int timeoutMs) override {
    if (!SendHeld(timeoutMs)) return 0;
    return line_->SendForChild(data, size, timeoutMs);
  }

 private:
  std::unique_ptr<Line> line_;
  // Input: the start of a UTF-8 sequence whose rest has not come yet.
  std::array<std::uint8_t, 4> sequence_{};
  std::size_t held_ = 0;
  std::size_t want_ = 0;
  bool tookBytes_ = false;
  // Output: the rest of a character the line took only part of.
  std::array<std::uint8_t, kLongestGlyph> rest_{};
  std::size_t restSize_ = 0;
  std::array<std::uint8_t, kScratchSize> scratch_{};

  void Decode(std::uint8_t b, std::uint8_t* buffer, std::size_t& out) {
    if (held_ > 0) {
      if (IsContinuation(b)) {
        sequence_[held_++] = b;
        if (held_ == want_) buffer[out++] = Finish();
        return;
      }
      held_ = 0;
      buffer[out++] = kUnknown;  // a sequence cut short
    }
    const std::size_t length = SequenceLength(b);
    if (length == 1) {
      buffer[out++] = b;
    } else if (length == 0) {
      buffer[out++] = kUnknown;
    } else {
      sequence_[0] = b;
      held_ = 1;
      want_ = length;
    }
  }

  // The CP437 byte of the complete sequence held; "?" for a character CP437 has no glyph for,
  // and for an over-long form of an ASCII byte (which must not smuggle a control code in).
  std::uint8_t Finish() {
    char32_t code = sequence_[0] & (0x7F >> want_);
    for (std::size_t i = 1; i < want_; ++i) code = (code << 6) | (sequence_[i] & 0x3F);
    held_ = 0;
    std::uint8_t byte = kUnknown;
    if (code < 0x80 || !Cp437OfCodePoint(code, byte)) return kUnknown;
    return byte;
  }

  void Hold(const std::uint8_t* bytes, std::size_t size) {
    std::memcpy(rest_.data(), bytes, size);
    restSize_ = size;
  }

  bool SendHeld(int timeoutMs) {
    if (restSize_ == 0) return true;
    const std::size_t sent = line_->Send(rest_.data(), restSize_, timeoutMs);
    std::memmove(rest_.data(), rest_.data() + sent, restSize_ - sent);
    restSize_ -= sent;
    return restSize_ == 0;
  }
};

}  // namespace

bool CharsetOfEnvironment(Charset& charset, std::string& error) {
  const std::string name = Lower(GetEnvironment("TARVEX_CHARSET"));
  if (name.empty() || name == "cp437") {
    charset = Charset::Cp437;
  } else if (name == "utf8" || name == "utf-8") {
    charset = Charset::Utf8;
  } else {
    error = "TARVEX_CHARSET=" + GetEnvironment("TARVEX_CHARSET") + ": not cp437 or utf8";
    return false;
  }
  return true;
}

std::unique_ptr<Line> Utf8Line(std::unique_ptr<Line> line) {
  return std::make_unique<Utf8FilterLine>(std::move(line));
}

}  // namespace tarvex
