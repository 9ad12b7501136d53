// Explode: decodes a stream through the fixed code tables into a window that keeps the
// last 4096 bytes for copies, handing the output to the sink in large pieces. Bits come from
// a 64-bit buffer refilled eight bytes at a time, so one refill covers any token (at most 30
// bits). While eight unread bytes are at hand the tokens are decoded in a loop that needs no
// input checks; in the last bytes the buffer is filled a byte at a time and a token is
// decoded there only while all of its bits are in hand. What is left after that goes one
// token at a time, where past the end of the input the buffer reads as zeros and the bit
// count goes below zero; a token that needed those bits is never written.
//
// A binary stream is decoded in steps of up to two literals and the copy that ends their
// run, so that the branch between literals and copies, which text makes unpredictable,
// becomes one that is mostly taken.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"

namespace dorva::codec {
namespace {

class BitReader {
 public:
  BitReader(ByteSource& source, std::span<std::uint8_t> buffer)
      : source_(source), buffer_(buffer) {}

  // At least 32 bits in the buffer, unless the input ends first.
  void Refill() {
    if (count_ >= 32) return;
    if (end_ - position_ < 8) TopUp();
    if (end_ - position_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, buffer_.data() + position_, 8);
      bits_ |= word << count_;
      position_ += static_cast<std::size_t>(63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56 && position_ < end_) {
      bits_ |= static_cast<std::uint64_t>(buffer_[position_++]) << count_;
      count_ += 8;
    }
  }

  // The reader's state, for a decode loop to keep in registers while at least eight unread
  // bytes are buffered: the loop refills from `next` itself, while a whole word lies below
  // `words_end`.
  struct Run {
    std::uint64_t bits;
    int count;
    const std::uint8_t* next;
    const std::uint8_t* words_end;  // a refill may start below this
    const std::uint8_t* end;        // the end of the buffered input
  };

  // Asks the source for more when fewer than eight bytes are buffered.
  Run Lend() {
    if (end_ - position_ < 8) TopUp();
    const std::uint8_t* data = buffer_.data();
    return {bits_, count_, data + position_, data + (end_ >= 8 ? end_ - 7 : 0), data + end_};
  }

  void Return(const Run& run) {
    bits_ = run.bits;
    count_ = run.count;
    position_ = static_cast<std::size_t>(run.next - buffer_.data());
  }

  std::uint64_t Peek() const { return bits_; }
  int Available() const { return count_; }
  void Consume(int bits) {
    bits_ >>= bits;
    count_ -= bits;
  }
  bool Overrun() const { return count_ < 0; }

 private:
  // Moves the unread bytes to the front and asks the source for more, until there are eight
  // or the input has ended.
  void TopUp() {
    const std::size_t unread = end_ - position_;
    std::memmove(buffer_.data(), buffer_.data() + position_, unread);
    position_ = 0;
    end_ = unread;
    while (!source_ended_ && end_ < 8) {
      const std::size_t room = buffer_.size() - end_;
      const std::size_t got = std::min(source_.Read(buffer_.subspan(end_, room)), room);
      if (got == 0) source_ended_ = true;
      end_ += got;
    }
  }

  ByteSource& source_;
  std::span<std::uint8_t> buffer_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool source_ended_ = false;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

constexpr std::uint32_t LowBits(std::uint64_t bits, int count) {
  return static_cast<std::uint32_t>(bits) & ((1u << count) - 1);
}

// Copies `length` bytes from `distance` back; the source may overlap the destination.
inline void CopyBack(std::uint8_t* to, std::uint32_t distance, int length) {
  const std::uint8_t* from = to - distance;
  if (distance >= 8) {
    // Sixteen bytes whatever the length: most copies are short, and a loop that ends at an
    // unpredictable count costs more than the spare stores into the window's margin.
    std::memcpy(to, from, 8);
    std::memcpy(to + 8, from + 8, 8);
    for (int i = 16; i < length; i += 8) std::memcpy(to + i, from + i, 8);
  } else if (distance == 1) {
    std::memset(to, *from, static_cast<std::size_t>(length));
  } else {
    for (int i = 0; i < length; ++i) to[i] = from[i];
  }
}

class Exploder {
 public:
  Exploder(ByteSource& source, ByteSink& sink, ExplodeWork& work)
      : in_(source, work.input), sink_(sink), window_(work.window) {}

  ExplodeEnd Run() {
    in_.Refill();
    if (in_.Available() < 8) return ExplodeEnd::kInputExhausted;
    const auto coding = static_cast<std::uint8_t>(in_.Peek());
    if (coding > 1) return ExplodeEnd::kBadHeader;
    if (in_.Available() < 16) return ExplodeEnd::kInputExhausted;
    const auto dictionary_code = static_cast<std::uint8_t>(in_.Peek() >> 8);
    if (dictionary_code < 4 || dictionary_code > 6) return ExplodeEnd::kBadHeader;
    in_.Consume(16);
    const ExplodeEnd end =
        coding == 0 ? DecodeWith<false>(dictionary_code) : DecodeWith<true>(dictionary_code);
    if (end == ExplodeEnd::kOutputRefused || !Flush()) return ExplodeEnd::kOutputRefused;
    return end;
  }

 private:
  // One decode loop for each coding and dictionary, so the distance's low bits are constants.
  template <bool kAscii>
  ExplodeEnd DecodeWith(int dictionary_bits) {
    switch (dictionary_bits) {
      case 4:
        return Decode<kAscii, 4>();
      case 5:
        return Decode<kAscii, 5>();
      default:
        return Decode<kAscii, 6>();
    }
  }

  // How a run of tokens ended: kGoOn when the input or the window needs attention.
  static constexpr auto kGoOn = static_cast<ExplodeEnd>(-1);

  template <bool kAscii, int kDictionaryBits>
  ExplodeEnd Decode() {
    for (;;) {
      if (position_ >= ExplodeWork::kFlushAt && !Slide()) return ExplodeEnd::kOutputRefused;
      ExplodeEnd end = Run<kAscii, kDictionaryBits>();
      if (end != kGoOn) return end;
      if (position_ >= ExplodeWork::kFlushAt) continue;
      in_.Refill();
      end = LastToken<kAscii, kDictionaryBits>();
      if (end != kGoOn) return end;
    }
  }

  // Decodes tokens until the window is due to be flushed or the bits in hand no longer hold a
  // whole token. While eight input bytes are buffered beyond the bits in hand, every bit a
  // token reads is input and the refill needs no checks; behind that the buffer is filled a
  // byte at a time, and a token is taken only while all the bits it may need are counted.
  // The reader's state and the output position live in locals meanwhile, which the bytes
  // written into the window cannot alias.
  template <bool kAscii, int kDictionaryBits>
  ExplodeEnd Run() {
    BitReader::Run in = in_.Lend();
    std::uint8_t* const window = window_;
    std::uint8_t* out = window + position_;
    std::uint8_t* const out_stop = window + ExplodeWork::kFlushAt;
    ExplodeEnd end = kGoOn;
    while (out < out_stop) {
      if (in.next < in.words_end) [[likely]] {
        std::uint64_t word;
        std::memcpy(&word, in.next, 8);
        in.bits |= word << in.count;
        in.next += static_cast<unsigned>(63 - in.count) >> 3;
        in.count |= 56;
      } else {
        // The last bytes: a byte at a time, and a token only while its bits are all in hand.
        while (in.count <= 56 && in.next < in.end) {
          in.bits |= std::uint64_t{*in.next++} << in.count;
          in.count += 8;
        }
        if (in.count < 48) {
          if (in.count < 30) break;
          end = Step<kAscii, kDictionaryBits>(in, out, window);
          if (end != kGoOn) break;
          continue;
        }
      }
      if constexpr (kAscii) {
        end = Step<kAscii, kDictionaryBits>(in, out, window);
        if (end != kGoOn) break;
        // One refill holds two tokens more often than not.
        if (in.count >= 30 && out < out_stop) {
          end = Step<kAscii, kDictionaryBits>(in, out, window);
          if (end != kGoOn) break;
        }
      } else {
        end = StepBinary<kDictionaryBits>(in, out, window);
        if (end != kGoOn) break;
      }
    }
    position_ = static_cast<std::size_t>(out - window);
    in_.Return(in);
    return end;
  }

  // One token (literals, a copy or the end code) from at least 30 bits in hand, all of them
  // input; kGoOn unless the stream ends here.
  template <bool kAscii, int kDictionaryBits>
  [[gnu::always_inline]] static ExplodeEnd Step(BitReader::Run& in, std::uint8_t*& out,
                                                std::uint8_t* const window) {
    const std::uint64_t bits = in.bits;
    // Looked up before the flag is tested, so the load overlaps the branch.
    const CopyDecodeEntry copy = kCopySteps<kDictionaryBits>[LowBits(bits >> 1, kCopyIndexBits)];
    if ((bits & 1) == 0) {
      if constexpr (kAscii) {
        const DecodeEntry entry = kAsciiDecode[LowBits(bits >> 1, kAsciiIndexBits)];
        *out++ = entry.symbol;
        in.bits >>= 1 + entry.bits;
        in.count -= 1 + entry.bits;
      } else {
        // Two plain literals in a row, the commonest pair in text, in one step.
        out[0] = static_cast<std::uint8_t>(bits >> 1);
        out[1] = static_cast<std::uint8_t>(bits >> 10);
        const int two = (bits & 0x200) == 0 ? 1 : 0;
        out += 1 + two;
        in.bits >>= 9 + 9 * two;
        in.count -= 9 + 9 * two;
      }
      return kGoOn;
    }
    return Copy<kDictionaryBits>(in, out, window, copy);
  }

  // A copy or the end code, its flag at bit 0 of at least 30 bits in hand.
  template <int kDictionaryBits>
  [[gnu::always_inline]] static ExplodeEnd Copy(BitReader::Run& in, std::uint8_t*& out,
                                                std::uint8_t* const window, CopyDecodeEntry copy) {
    const std::uint64_t bits = in.bits;
    int length;
    std::uint32_t distance;
    int used;
    if (copy.length != 0) {
      length = copy.length;
      const int low_bits = DistanceLowBits(length, kDictionaryBits);
      distance = copy.distance_base + LowBits(bits >> (1 + copy.bits), low_bits);
      used = 1 + copy.bits + low_bits;
    } else {
      const LengthDecodeEntry length_step = kLengthSteps[LowBits(bits >> 1, kLengthIndexBits)];
      used = 1 + length_step.code_bits;
      length = length_step.base + static_cast<int>(LowBits(bits >> used, length_step.extra_bits));
      used += length_step.extra_bits;
      if (length == kEndLength) {
        in.bits >>= used;
        in.count -= used;
        return ExplodeEnd::kEndCode;
      }
      const DecodeEntry distance_code = kDistanceDecode[LowBits(bits >> used, kDistanceIndexBits)];
      used += distance_code.bits;
      const int low_bits = DistanceLowBits(length, kDictionaryBits);
      distance =
          ((std::uint32_t{distance_code.symbol} << low_bits) | LowBits(bits >> used, low_bits)) + 1;
      used += low_bits;
    }
    in.bits >>= used;
    in.count -= used;
    // After the first slide the window always holds the furthest reach behind it.
    if (distance > static_cast<std::size_t>(out - window)) return ExplodeEnd::kDamaged;
    CopyBack(out, distance, length);
    out += length;
    return kGoOn;
  }

  // A binary step from at least 48 bits in hand: up to two literals, then the copy that
  // ends their run, so that whether a copy follows is a branch taken most of the time. Every
  // test and field is taken from the bits as the step found them, so none waits for the
  // literals' shift.
  template <int kDictionaryBits>
  [[gnu::always_inline]] static ExplodeEnd StepBinary(BitReader::Run& in, std::uint8_t*& out,
                                                      std::uint8_t* const window) {
    const std::uint64_t bits = in.bits;
    // The copy's entry for each number of literals before it, looked up before that number
    // is known, and chosen as plain values.
    auto entry = [](std::uint64_t at) {
      return std::bit_cast<std::uint32_t>(kCopySteps<kDictionaryBits>[LowBits(at, kCopyIndexBits)]);
    };
    const std::uint32_t after_none = entry(bits >> 1);
    const std::uint32_t after_one = entry(bits >> 10);
    const std::uint32_t after_two = entry(bits >> 19);
    out[0] = static_cast<std::uint8_t>(bits >> 1);
    out[1] = static_cast<std::uint8_t>(bits >> 10);
    const unsigned literals = ((bits & 1) == 0 ? 1u : 0u) + ((bits & 0x201) == 0 ? 1u : 0u);
    out += literals;
    const int skip = static_cast<int>(9 * literals);
    if ((bits & 0x40201) == 0) {  // a third literal: the run goes on in the next step
      in.bits >>= 18;
      in.count -= 18;
      return kGoOn;
    }
    std::uint32_t chosen = (bits & 1) != 0 ? after_none : after_one;
    chosen = (bits & 0x201) == 0 ? after_two : chosen;
    const auto copy = std::bit_cast<CopyDecodeEntry>(chosen);
    if (copy.length == 0) {
      in.bits >>= skip;
      in.count -= skip;
      return Copy<kDictionaryBits>(in, out, window, copy);
    }
    const int low_bits = DistanceLowBits(copy.length, kDictionaryBits);
    const std::uint32_t distance =
        copy.distance_base + LowBits(bits >> (skip + 1 + copy.bits), low_bits);
    const int used = skip + 1 + copy.bits + low_bits;
    in.bits = bits >> used;
    in.count -= used;
    if (distance > static_cast<std::size_t>(out - window)) return ExplodeEnd::kDamaged;
    CopyBack(out, distance, copy.length);
    out += copy.length;
    return kGoOn;
  }

  // One token from the last bytes of the input, where the bits in hand may run out.
  template <bool kAscii, int kDictionaryBits>
  ExplodeEnd LastToken() {
    const std::uint64_t bits = in_.Peek();
    if ((bits & 1) == 0) {
      std::uint8_t literal;
      int used;
      if constexpr (kAscii) {
        const DecodeEntry entry = kAsciiDecode[LowBits(bits >> 1, kAsciiIndexBits)];
        literal = entry.symbol;
        used = 1 + entry.bits;
      } else {
        literal = static_cast<std::uint8_t>(bits >> 1);
        used = 9;
      }
      in_.Consume(used);
      if (in_.Overrun()) return ExplodeEnd::kInputExhausted;
      window_[position_++] = literal;
      return kGoOn;
    }
    const LengthDecodeEntry length_step = kLengthSteps[LowBits(bits >> 1, kLengthIndexBits)];
    int used = 1 + length_step.code_bits;
    const int length =
        length_step.base + static_cast<int>(LowBits(bits >> used, length_step.extra_bits));
    used += length_step.extra_bits;
    if (length == kEndLength) {
      in_.Consume(used);
      return in_.Overrun() ? ExplodeEnd::kInputExhausted : ExplodeEnd::kEndCode;
    }
    const DecodeEntry distance_code = kDistanceDecode[LowBits(bits >> used, kDistanceIndexBits)];
    used += distance_code.bits;
    const int low_bits = DistanceLowBits(length, kDictionaryBits);
    const std::uint32_t distance =
        ((std::uint32_t{distance_code.symbol} << low_bits) | LowBits(bits >> used, low_bits)) + 1;
    in_.Consume(used + low_bits);
    if (in_.Overrun()) return ExplodeEnd::kInputExhausted;
    if (distance > position_) return ExplodeEnd::kDamaged;
    CopyBack(window_ + position_, distance, length);
    position_ += static_cast<std::size_t>(length);
    return kGoOn;
  }

  // False when the sink refused the text.
  bool Flush() {
    const bool taken =
        position_ == flushed_ || sink_.Write({window_ + flushed_, position_ - flushed_}).ok();
    flushed_ = position_;
    return taken;
  }

  bool Slide() {
    if (!Flush()) return false;
    std::memmove(window_, window_ + position_ - ExplodeWork::kHistory, ExplodeWork::kHistory);
    position_ = flushed_ = ExplodeWork::kHistory;
    return true;
  }

  BitReader in_;
  ByteSink& sink_;
  std::uint8_t* window_;
  std::size_t position_ = 0;
  std::size_t flushed_ = 0;
};

}  // namespace

ExplodeEnd Explode(ByteSource& source, ByteSink& sink, CodecWorkArea& work) {
  return Explode(source, sink, work.explode);
}

ExplodeEnd Explode(ByteSource& source, ByteSink& sink, ExplodeWork& work) {
  return Exploder(source, sink, work).Run();
}

}  // namespace dorva::codec
