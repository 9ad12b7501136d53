// The fixed numbers of the compact compound index layout its readers and writers share. Pages are 512 bytes, headers 1024; every pointer is a byte
// offset. Integers are little-endian except where a name says BE.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/base/byte_order.h"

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

using dorva::Be32;
using dorva::Le16;
using dorva::Le32;
using dorva::PutBe32;
using dorva::PutLe16;
using dorva::PutLe32;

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
