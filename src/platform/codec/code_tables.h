// The fixed code tables of the implode format, built once at compile time, for both
// directions: decode tables indexed by the next bits of the stream, and codes to write.
//
// The stream after the two header bytes is read from the least significant bit of each byte
// up. Each token starts with one flag bit:
//   0: a literal byte, as 8 plain bits (binary coding) or as a code of the ASCII table;
//   1: a copy: a length code and its extra bits give the length (2 to 518); 519 is the end
//      code. A distance code follows with its low bits: 2 low bits for a copy of length 2,
//      else as many as the dictionary's header byte says (4, 5 or 6). The distance is
//      (code << low bits | low bits) + 1, so length 2 reaches 256 bytes back and the others
//      up to the dictionary size.
// All three code tables are canonical prefix codes given by their code lengths: codes are
// assigned in order of length, then symbol, every bit is inverted, and the code's most
// significant bit comes first in the stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dorva::codec {

inline constexpr int kEndLength = 519;
inline constexpr int kMaxCopyLength = 518;
inline constexpr int kPairDistanceLimit = 256;  // copies of length 2 reach no further

// Length symbols in order of copy length: base length, extra bits, code length.
inline constexpr std::array<std::uint16_t, 16> kLengthBase = {2,  3,  4,  5,  6,  7,  8,   9,
                                                              10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr std::array<std::uint8_t, 16> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0,
                                                                  1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr std::array<std::uint8_t, 16> kLengthCodeBits = {3, 2, 3, 3, 4, 4, 4, 5,
                                                                 5, 5, 5, 6, 6, 6, 7, 7};

// Distance symbols: the distance minus 1, shifted right by the low bits.
inline constexpr std::array<std::uint8_t, 64> kDistanceCodeBits = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

// ASCII literal coding: the code length of every byte value.
inline constexpr std::array<std::uint8_t, 256> kAsciiCodeBits = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 13, 12, 12, 12, 12, 12, 4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11, 12, 6,  7,  6,  6,  5,  7,  8,
    8,  6,  11, 9,  6,  7,  6,  6,  7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,  6,  10, 5,  5,  5,  5,  8,  7,
    8,  8,  10, 11, 11, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};

// A code as it appears in the stream: `bits` bits, first stream bit in bit 0.
struct StreamCode {
  std::uint16_t value = 0;
  std::uint8_t bits = 0;
};

template <std::size_t N>
constexpr std::array<StreamCode, N> StreamCodes(const std::array<std::uint8_t, N>& code_bits) {
  std::array<StreamCode, N> codes{};
  std::uint32_t next = 0;
  int previous_bits = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    for (std::size_t symbol = 0; symbol < N; ++symbol) {
      if (code_bits[symbol] != bits) continue;
      next <<= bits - previous_bits;
      previous_bits = bits;
      const std::uint32_t inverted = ~next & ((1u << bits) - 1);
      std::uint32_t reversed = 0;
      for (int b = 0; b < bits; ++b) reversed |= ((inverted >> (bits - 1 - b)) & 1u) << b;
      codes[symbol] = {static_cast<std::uint16_t>(reversed), static_cast<std::uint8_t>(bits)};
      ++next;
    }
  }
  return codes;
}

// One decode step: the symbol whose code the next bits start with, and that code's length.
struct DecodeEntry {
  std::uint8_t symbol = 0;
  std::uint8_t bits = 0;
};

template <int kIndexBits, std::size_t N>
constexpr std::array<DecodeEntry, (1u << kIndexBits)> DecodeTable(
    const std::array<std::uint8_t, N>& code_bits) {
  std::array<DecodeEntry, (1u << kIndexBits)> table{};
  const auto codes = StreamCodes(code_bits);
  for (std::size_t symbol = 0; symbol < N; ++symbol) {
    const StreamCode code = codes[symbol];
    for (std::uint32_t high = 0; high < (1u << (kIndexBits - code.bits)); ++high) {
      table[code.value | (high << code.bits)] = {static_cast<std::uint8_t>(symbol), code.bits};
    }
  }
  return table;
}

inline constexpr int kLengthIndexBits = 7;
inline constexpr int kDistanceIndexBits = 8;
inline constexpr int kAsciiIndexBits = 13;

inline constexpr auto kLengthCodes = StreamCodes(kLengthCodeBits);
inline constexpr auto kDistanceCodes = StreamCodes(kDistanceCodeBits);
inline constexpr auto kAsciiCodes = StreamCodes(kAsciiCodeBits);

inline constexpr auto kLengthDecode = DecodeTable<kLengthIndexBits>(kLengthCodeBits);
inline constexpr auto kDistanceDecode = DecodeTable<kDistanceIndexBits>(kDistanceCodeBits);
inline constexpr auto kAsciiDecode = DecodeTable<kAsciiIndexBits>(kAsciiCodeBits);

// A length code read in one step: its base length, and the bits of the code and of the extra
// bits that follow it.
struct LengthDecodeEntry {
  std::uint16_t base = 0;
  std::uint8_t code_bits = 0;
  std::uint8_t extra_bits = 0;
};

constexpr std::array<LengthDecodeEntry, (1u << kLengthIndexBits)> LengthDecodeTable() {
  std::array<LengthDecodeEntry, (1u << kLengthIndexBits)> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const DecodeEntry entry = kLengthDecode[i];
    table[i] = {kLengthBase[entry.symbol], entry.bits, kLengthExtraBits[entry.symbol]};
  }
  return table;
}

inline constexpr auto kLengthSteps = LengthDecodeTable();

// A copy read in one step where the next 12 bits after the flag hold its whole length code,
// the length's extra bits and the distance code, as they do for most copies in text. There is
// one table for each dictionary size, whose entries give the distance but for its low bits,
// which follow the 12 bits.
struct CopyDecodeEntry {
  std::uint8_t length = 0;          // 0: the 12 bits do not hold it all (or it is the end code)
  std::uint8_t bits = 0;            // length code, extra bits and distance code together
  std::uint16_t distance_base = 0;  // the distance when the low bits are 0
};

inline constexpr int kCopyIndexBits = 12;

template <int kDictionaryBits>
constexpr std::array<CopyDecodeEntry, (1u << kCopyIndexBits)> CopyDecodeTable() {
  std::array<CopyDecodeEntry, (1u << kCopyIndexBits)> table{};
  for (std::uint32_t index = 0; index < table.size(); ++index) {
    const DecodeEntry length_code = kLengthDecode[index & ((1u << kLengthIndexBits) - 1)];
    const int extra = kLengthExtraBits[length_code.symbol];
    const int before_distance = length_code.bits + extra;
    if (before_distance >= kCopyIndexBits) continue;
    const int length = kLengthBase[length_code.symbol] +
                       static_cast<int>((index >> length_code.bits) & ((1u << extra) - 1));
    if (length == kEndLength) continue;
    const std::uint32_t rest = index >> before_distance;
    const DecodeEntry distance_code = kDistanceDecode[rest & ((1u << kDistanceIndexBits) - 1)];
    // Bits past the index read as zeros here, so only a code within the index is certain.
    if (before_distance + distance_code.bits > kCopyIndexBits) continue;
    const int low_bits = length == 2 ? 2 : kDictionaryBits;
    table[index] = {static_cast<std::uint8_t>(length),
                    static_cast<std::uint8_t>(before_distance + distance_code.bits),
                    static_cast<std::uint16_t>((distance_code.symbol << low_bits) + 1)};
  }
  return table;
}

template <int kDictionaryBits>
inline constexpr auto kCopySteps = CopyDecodeTable<kDictionaryBits>();

// The length symbol of a copy length from 2 to 519.
constexpr int LengthSymbol(int length) {
  int symbol = 15;
  while (kLengthBase[symbol] > length) --symbol;
  return symbol;
}

// Low bits of the distance for a copy of this length under a dictionary of 2^(6+n) bytes.
constexpr int DistanceLowBits(int length, int dictionary_bits) {
  return length == 2 ? 2 : dictionary_bits;
}

}  // namespace dorva::codec
