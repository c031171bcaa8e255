#pragma once
// The members of an ARJ archive as its headers describe them, read without the arj program:
// what a member is (a file, a link, a FIFO, a device) is decided here, never by what arj would
// make of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

// A member's file type byte.
enum ArjFileType : std::uint8_t {
  kArjBinary = 0,
  kArjText = 1,
  kArjMainHeader = 2,
  kArjFolder = 3,
  kArjVolumeLabel = 4,
  kArjChapterLabel = 5,
  kArjUnixSpecial = 6,  // a hard or symbolic link, a FIFO or a device, as arj on Unix stores one
};

struct ArjMember {
  std::string name;  // the stored bytes, a folder part included
  std::uint8_t fileType = kArjBinary;
  std::uint8_t flags = 0;
  std::uint8_t method = 0;
  std::uint32_t originalSize = 0;
  std::uint32_t crc = 0;  // CRC-32 of the original bytes
};

// The members in archive order. False when the file does not begin with an ARJ archive header,
// or a header is damaged (out of its bounds, its CRC wrong) or cut off before the end marker.
bool ReadArjMembers(const std::string& path, std::vector<ArjMember>& members);

// A file's bytes arj can print as they are: binary or text, not garbled (it would want a
// password), not split across volumes, packed by one of arj's methods.
bool IsPlainArjFile(const ArjMember& member);

// The CRC-32 that ARJ (and ZIP) headers carry.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace tarvex
