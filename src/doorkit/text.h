#pragma once
// Texts are code-page-437 bytes, at most kMaxText of them, as the door has always held them.
#include <cstddef>
#include <string>

namespace tarvex {

constexpr std::size_t kMaxText = 255;

// The text kept to kMaxText bytes: a text built longer keeps its first ones.
inline std::string CappedText(std::string text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

// The first count bytes of the text (all of it when shorter).
inline std::string Head(const std::string& text, std::size_t count) { return text.substr(0, count); }

}  // namespace tarvex
