// The fixed numbers of the compact compound index layout and the byte-order helpers its
// readers and writers share. Pages are 512 bytes, headers 1024; every pointer is a byte
// offset. Integers are little-endian except where a name says BE.
#pragma once

#include <bit>
#include <cstdint>

namespace dorva::xbase::cdx {

inline constexpr std::uint32_t kPageSize = 512;
inline constexpr std::uint32_t kHeaderSize = 1024;
inline constexpr std::uint32_t kNoPage = 0xFFFFFFFF;

// Node attributes: bit 0 marks the root, bit 1 a leaf. Visual FoxPro also sets bit 2 on
// some nodes; it changes nothing in their layout.
inline constexpr std::uint16_t kRootBit = 1;
inline constexpr std::uint16_t kLeafBit = 2;
inline constexpr std::uint16_t kVisualFoxProBit = 4;

// Both node kinds open with attributes, key count, left and right sibling.
inline constexpr int kNodeHeaderSize = 12;
// A leaf adds free bytes, the record mask, both count masks, the three bit widths and the
// entry size before its entry table.
inline constexpr int kLeafHeaderSize = 24;

inline constexpr int kMaxKeyLength = 240;
inline constexpr int kDirectoryKeyLength = 10;

inline constexpr std::uint8_t kOptionsBase = 0x60;
inline constexpr std::uint8_t kOptionUnique = 0x01;
inline constexpr std::uint8_t kOptionFor = 0x08;
inline constexpr std::uint8_t kDirectoryOptions = 0xE0;
inline constexpr std::uint8_t kSignature = 0x01;

inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
inline std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
         std::uint32_t{p[0]} << 24;
}
inline void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutBe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[3 - i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Interior entries: the full key, the record as BE32, the child offset as BE32.
inline int InteriorEntrySize(int key_length) { return key_length + 8; }
inline int MaxInteriorEntries(int key_length) {
  return (kPageSize - kNodeHeaderSize) / InteriorEntrySize(key_length);
}

// How a leaf splits each entry into record number, duplicate count and trailing count.
struct LeafBits {
  int record_bits = 0;
  int count_bits = 0;  // duplicate and trailing counts alike
  int entry_bytes = 0;
};

// The two counts take as many bits as the key length needs; the entry is the smallest
// whole number of bytes, at least 3, whose remaining bits hold the highest record.
inline LeafBits LeafBitsFor(int key_length, std::uint32_t max_record) {
  LeafBits bits;
  bits.count_bits = std::bit_width(static_cast<unsigned>(key_length));
  const int needed = std::bit_width(max_record);
  bits.entry_bytes = 3;
  while (8 * bits.entry_bytes - 2 * bits.count_bits < needed) ++bits.entry_bytes;
  bits.record_bits = 8 * bits.entry_bytes - 2 * bits.count_bits;
  return bits;
}

}  // namespace dorva::xbase::cdx
