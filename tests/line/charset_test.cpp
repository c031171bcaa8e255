/*
 * Tests the translation between the door's CP437 bytes and a UTF-8 caller in both directions, and
 * the setting that chooses it. MakeLine lays the filter from Utf8Line over a RawLine, which plays
 * the caller's side, while SendText and ReceiveAll play the door's. Each test compares what goes
 * in at one end with what comes out at the other.
 */
#include "line/charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <memory>
#include <string>

namespace tarvex {
namespace {

// The raw line under the filter: what it sent, what the caller sends in reads of its own, and
// how many bytes one Send may take (a full kernel buffer takes part of a block).
struct RawLine : Line {
  std::string sent;
  std::deque<std::string> reads;
  std::size_t takesAtMost = 1 << 20;
  bool closed = false;

  // One call takes bytes from one entry of reads only, so the breaks between entries reach the
  // filter as breaks between reads. What does not fit the buffer stays at the front for the next
  // call; 0 means that nothing is left.
  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    if (reads.empty()) return 0;
    std::string& next = reads.front();
    const std::size_t n = std::min(size, next.size());
    next.copy(reinterpret_cast<char*>(buffer), n);
    next.erase(0, n);
    if (next.empty()) reads.pop_front();
    return n;
  }
  std::size_t Send(const std::uint8_t* data, std::size_t size, int) override {
    const std::size_t n = std::min(size, takesAtMost);
    sent.append(reinterpret_cast<const char*>(data), n);
    return n;
  }
  bool Carrier() override { return true; }
  void SetSpeed(std::int32_t) override {}
  void SetFormat(int, int, int) override {}
  int Fd() override { return 7; }
  void Close() override { closed = true; }
};

struct Filtered {
  // Not owned: the filter holds the RawLine, so this pointer is good only while line is kept.
  RawLine* raw;
  std::unique_ptr<Line> line;
};

Filtered MakeLine() {
  auto raw = std::make_unique<RawLine>();
  // Taken before the move, after which raw is null.
  RawLine* view = raw.get();
  return {view, Utf8Line(std::move(raw))};
}

std::size_t SendText(Line& line, const std::string& text) {
  return line.Send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0);
}

std::string ReceiveAll(Line& line) {
  std::string text;
  std::uint8_t buffer[64];
  // Ends at the first Receive that gives 0, so the filter must not answer 0 while it still has
  // text to deliver.
  while (std::size_t n = line.Receive(buffer, sizeof buffer))
    text.append(reinterpret_cast<const char*>(buffer), n);
  return text;
}

TEST(CharsetTest, TheDoorsCp437ReachesTheCallerAsUtf8AndControlBytesStay) {
  struct Case {
    std::string door;
    std::string caller;
  };
  // The row with a NUL states its length of 7, since a string made from the bare literal would end
  // at the NUL.
  const Case cases[] = {
      {"\x1b[0;1;33;44m\xdb\xdc\xdf\r\n", "\x1b[0;1;33;44m█▄▀\r\n"},
      {"\xc9\xcd\xbb \xaf\xaf \xfe", "╔═╗ »» ■"},
      {std::string("A\0\x07\b\x7f\x11\x13", 7), std::string("A\0\x07\b\x7f\x11\x13", 7)},
      {"Caf\x82", "Café"},
  };
  for (const Case& c : cases) {
    Filtered f = MakeLine();
    // The count is in door bytes and not in bytes on the wire: "Caf\x82" counts 4, although its
    // UTF-8 form takes 5.
    EXPECT_EQ(SendText(*f.line, c.door), c.door.size());
    EXPECT_EQ(f.raw->sent, c.caller);
  }
}

TEST(CharsetTest, EveryByteGoesOutAsOneCharacterAndComesBackAsItself) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += char(c);
  Filtered out = MakeLine();
  // A line that takes three bytes at a time cuts most characters in two.
  out.raw->takesAtMost = 3;
  // Send tells how many door bytes it took, so each round offers the rest from there. The loop
  // ends only if the filter keeps taking bytes while its output is cut into threes.
  std::size_t taken = 0;
  while (taken < all.size()) taken += SendText(*out.line, all.substr(taken));
  // An empty text adds no door byte; it gives the filter one more turn at the line for bytes it
  // may still hold.
  SendText(*out.line, "");
  Filtered back = MakeLine();
  back.raw->reads.push_back(out.raw->sent);
  std::string expected = all;
  expected[255] = ' ';  // the non-breaking space goes out as a blank
  EXPECT_EQ(ReceiveAll(*back.line), expected);
}

TEST(CharsetTest, TheCallersUtf8ComesInAsCp437OrAQuestionMark) {
  struct Case {
    const char* name;
    std::deque<std::string> reads;
    std::string door;
  };
  // The split case cuts the three bytes of ╔ after the second, so the filter must keep them until
  // the next read. The €😀 case gives one mark for each character, whether it has three or four
  // bytes. In "\xc3" "A" the A does not continue the sequence and must survive; the literal is in
  // two parts because A would count as a hex digit. The over-long forms must not turn into the
  // control bytes they spell.
  const Case cases[] = {
      {"letters and boxes", {"é╔ü"}, "\x82\xc9\x81"},
      {"a character split over two reads", {"a\xe2\x95", "\x94z"}, "a\xc9z"},
      {"no CP437 form", {"€😀"}, "??"},
      {"a sequence cut short", {"\xc3" "A"}, "?A"},
      {"stray and invalid bytes", {"\x80\xff\xfe"}, "???"},
      {"over-long forms of NUL and ESC", {"\xc0\x80\xe0\x80\x9b"}, "???"},
      {"a control glyph is no control", {"☺"}, "?"},
      {"ASCII and controls as they are", {"\r\n\x1b[A"}, "\r\n\x1b[A"},
  };
  for (const Case& c : cases) {
    Filtered f = MakeLine();
    f.raw->reads = c.reads;
    EXPECT_EQ(ReceiveAll(*f.line), c.door) << c.name;
  }
}

TEST(CharsetTest, TheLineBelowKeepsItsDescriptorForChildren) {
  Filtered f = MakeLine();
  // 7 is RawLine's fixed number, so it can only come from the line below; Close has to get through
  // to that line as well.
  EXPECT_EQ(f.line->Fd(), 7);
  f.line->Close();
  EXPECT_TRUE(f.raw->closed);
}

TEST(CharsetTest, TheSettingIsCp437Utf8OrRefused) {
  struct Case {
    const char* value;  // nullptr: unset
    bool accepted;
    Charset charset;
  };
  const Case cases[] = {{nullptr, true, Charset::Cp437}, {"cp437", true, Charset::Cp437},
                        {"CP437", true, Charset::Cp437}, {"utf8", true, Charset::Utf8},
                        {"UTF-8", true, Charset::Utf8},  {"latin1", false, Charset::Cp437}};
  for (const Case& c : cases) {
    if (c.value) setenv("TARVEX_CHARSET", c.value, 1);
    else unsetenv("TARVEX_CHARSET");
    Charset charset = Charset::Cp437;
    std::string error;
    EXPECT_EQ(CharsetOfEnvironment(charset, error), c.accepted) << (c.value ? c.value : "unset");
    // The message must name the refused value. The search for latin1 works because it is the only
    // refused case in the table.
    if (c.accepted) EXPECT_EQ(charset, c.charset);
    else EXPECT_NE(error.find("latin1"), std::string::npos);
  }
  // The environment belongs to the whole process, so the last value would otherwise reach later
  // tests.
  unsetenv("TARVEX_CHARSET");
}

}  // namespace
}  // namespace tarvex
