// Implode: a cheapest-path parse under the format's fixed code costs. The input is taken in
// blocks behind 4096 bytes of history. For every position of a block a match finder offers
// the nearest copy of each length it can reach (hash chains over four bytes, and the last
// position of each byte pair and triple for copies of 2 and 3); a forward pass keeps the
// cheapest bit cost of reaching every position, and the path back from the block's end is
// written out.
//
// Searched without limits, this parse is the smallest stream the format allows for a text
// (on the message corpus 1.8% below the classic encoder). The two limits below trade a
// little of that for speed (they keep 1.5% of it at twice the classic encoder's speed): a
// copy of kGreedyLength bytes or more is taken at once, without searching the positions it
// covers, and a chain is followed kChainDepth links deep.
#include <algorithm>
#include <cstring>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"

namespace dorva::codec {
namespace {

constexpr int kChainDepth = 8;
constexpr int kGreedyLength = 24;
constexpr std::uint32_t kFirstBase = 1u << 16;
constexpr std::uint32_t kRebaseAt = 1u << 31;
// A chain link as far back as this, or further, leads out of every dictionary's reach.
constexpr std::uint32_t kNoLink = 0xFFFF;

// A whole copy-length token (flag bit, length code, extra bits), for lengths 2 to 519.
struct LengthToken {
  std::uint32_t value;
  std::uint8_t bits;
};

constexpr std::array<LengthToken, kEndLength + 1> BuildLengthTokens() {
  std::array<LengthToken, kEndLength + 1> tokens{};
  for (int length = 2; length <= kEndLength; ++length) {
    const int symbol = LengthSymbol(length);
    const StreamCode code = kLengthCodes[symbol];
    const std::uint32_t extra = static_cast<std::uint32_t>(length - kLengthBase[symbol]);
    tokens[length] = {1u | (std::uint32_t{code.value} << 1) | (extra << (1 + code.bits)),
                      static_cast<std::uint8_t>(1 + code.bits + kLengthExtraBits[symbol])};
  }
  return tokens;
}

constexpr auto kLengthTokens = BuildLengthTokens();

constexpr std::array<std::uint8_t, kEndLength + 1> BuildLengthBits() {
  std::array<std::uint8_t, kEndLength + 1> bits{};
  for (int length = 2; length <= kEndLength; ++length) bits[length] = kLengthTokens[length].bits;
  return bits;
}

constexpr auto kLengthBits = BuildLengthBits();

// A parse step as the parser stores it: the cost of the path in the high 32 bits, then the
// step's length (1 for a literal) and its distance, so that the smaller value is the cheaper.
constexpr std::uint64_t Step(std::uint32_t cost, int length, std::uint32_t distance) {
  return std::uint64_t{cost} << 32 | static_cast<std::uint32_t>(length) << 16 | distance;
}

// The step of a copy of each length at no cost and distance 0, plus its length's bits.
constexpr std::array<std::uint64_t, kEndLength + 1> BuildLengthSteps() {
  std::array<std::uint64_t, kEndLength + 1> steps{};
  for (int length = 2; length <= kEndLength; ++length)
    steps[length] = Step(kLengthBits[length], length, 0);
  return steps;
}

constexpr auto kLengthSteps = BuildLengthSteps();

class BitWriter {
 public:
  BitWriter(ByteSink& sink, std::span<std::uint8_t> buffer) : sink_(sink), buffer_(buffer) {}

  // Up to 32 bits at a time.
  void Put(std::uint32_t value, int bits) {
    pending_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += bits;
    if (count_ < 32) return;
    const auto word = static_cast<std::uint32_t>(pending_);
    std::memcpy(buffer_.data() + used_, &word, 4);
    used_ += 4;
    pending_ >>= 32;
    count_ -= 32;
    if (used_ + 4 > buffer_.size()) Drain();
  }

  // The last bits, padded with zeros to a whole byte, and everything still buffered.
  void Finish() {
    while (count_ > 0) {
      buffer_[used_++] = static_cast<std::uint8_t>(pending_);
      pending_ >>= 8;
      count_ -= 8;
    }
    Drain();
  }

  // The sink refused a piece; nothing more is handed to it.
  bool refused() const { return refused_; }

 private:
  void Drain() {
    if (used_ > 0 && !refused_) refused_ = !sink_.Write(buffer_.first(used_)).ok();
    used_ = 0;
  }

  ByteSink& sink_;
  std::span<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  std::uint64_t pending_ = 0;
  int count_ = 0;
  bool refused_ = false;
};

template <int kBits>
inline std::uint32_t Hash(std::uint32_t key) {
  return (key * 2654435761u) >> (32 - kBits);
}

inline std::uint32_t Quad(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr std::uint32_t kPairMask = 0xFFFFu;
constexpr std::uint32_t kTripleMask = 0xFFFFFFu;

// What the match finder held for a position before it was entered.
struct Earlier {
  std::uint32_t pair = 0;
  std::uint32_t triple = 0;
  std::uint32_t chain = 0;
};

// How many bytes at `a` and `b` agree, up to `limit`.
inline int MatchLength(const std::uint8_t* a, const std::uint8_t* b, int limit) {
  int n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The bits of a copy's distance (code and low bits), by distance minus 1, for copies of 3
// bytes or more under a dictionary of 2^(6+n) bytes, and for copies of 2.
template <int kDictionaryBits>
constexpr std::array<std::uint8_t, (64u << kDictionaryBits)> DistanceCosts(int low) {
  std::array<std::uint8_t, (64u << kDictionaryBits)> costs{};
  for (std::size_t d = 0; d < costs.size() && (d >> low) < 64; ++d) {
    costs[d] = static_cast<std::uint8_t>(kDistanceCodes[d >> low].bits + low);
  }
  return costs;
}

// One parser for each coding and dictionary, so costs and reach are constants.
template <bool kAscii, int kDictionaryBits>
class Imploder {
 public:
  Imploder(ByteSource& source, ByteSink& sink, ImplodeWork& work)
      : source_(source), w_(work), out_(sink, work.output) {
    if (w_.next_call_base < kFirstBase || w_.next_call_base >= kRebaseAt) {
      Rebase(w_.next_call_base < kFirstBase ? 0 : w_.next_call_base - kFirstBase);
    }
    base_ = std::max(w_.next_call_base, kFirstBase);
  }

  // False when the sink refused a piece.
  bool Run() {
    out_.Put(kAscii ? 1 : 0, 8);
    out_.Put(kDictionaryBits, 8);
    for (;;) {
      Fill();
      if (end_ == start_) break;
      ParseBlock();
      WriteBlock();
      if (out_.refused()) break;
      Slide();
    }
    if (!out_.refused()) {
      const LengthToken end = kLengthTokens[kEndLength];
      out_.Put(end.value, end.bits);
      out_.Finish();
    }
    w_.next_call_base = base_ + static_cast<std::uint32_t>(end_) + ImplodeWork::kHistory + 1;
    return !out_.refused();
  }

 private:
  void Fill() {
    while (end_ < ImplodeWork::kWindowSize && !source_ended_) {
      const std::size_t room = ImplodeWork::kWindowSize - end_;
      const std::size_t got = std::min(source_.Read({w_.window + end_, room}), room);
      if (got == 0) source_ended_ = true;
      end_ += got;
    }
  }

  // Takes `delta` off every stored position; positions below it become out of reach.
  void Rebase(std::uint32_t delta) {
    auto lower = [delta](std::uint32_t& p) { p = p > delta ? p - delta : 0; };
    std::for_each(std::begin(w_.head), std::end(w_.head), lower);
    std::for_each(std::begin(w_.last_pair), std::end(w_.last_pair), lower);
    std::for_each(std::begin(w_.last_triple), std::end(w_.last_triple), lower);
    w_.next_call_base = kFirstBase;
  }

  // Enters window positions up to (not including) `until` into the match finder. The last
  // three bytes of the input are never entered: nothing follows them to match.
  void InsertUpTo(std::size_t until) {
    const std::size_t stop = std::min(until, end_ >= 4 ? end_ - 3 : 0);
    for (; inserted_ < stop; ++inserted_) Enter(inserted_, Quad(w_.window + inserted_));
  }

  // `quad`: the four bytes at window position `at`.
  Earlier Enter(std::size_t at, std::uint32_t quad) {
    const std::uint32_t me = base_ + static_cast<std::uint32_t>(at);
    std::uint32_t& pair = w_.last_pair[quad & kPairMask];
    std::uint32_t& triple = w_.last_triple[Hash<ImplodeWork::kTripleHashBits>(quad << 8)];
    std::uint32_t& head = w_.head[Hash<ImplodeWork::kHashBits>(quad)];
    const Earlier earlier{pair, triple, head};
    pair = triple = head = me;
    w_.chain[me & (ImplodeWork::kChainSize - 1)] =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(me - earlier.chain, kNoLink));
    return earlier;
  }

  // The four bytes at absolute position `candidate`, which is within the dictionary.
  std::uint32_t QuadAt(std::uint32_t candidate) const {
    return Quad(w_.window + (candidate - base_));
  }

  void Reach(std::size_t to, std::uint32_t cost, int length, std::uint32_t distance) {
    w_.steps[to] = std::min(w_.steps[to], Step(cost, length, distance));
  }

  void ParseBlock() {
    const std::size_t n = end_ - start_;
    w_.steps[0] = 0;
    std::memset(&w_.steps[1], 0xFF, n * sizeof w_.steps[0]);  // every position unreached
    std::size_t i = 0;
    InsertUpTo(start_);
    while (i < n) {
      const std::size_t at = start_ + i;
      const auto here = static_cast<std::uint32_t>(w_.steps[i] >> 32);
      Reach(i + 1, here + LiteralCost(w_.window[at]), 1, 0);
      const int longest = end_ - at >= 4 ? OfferCopies(at, i, here) : OfferLastCopies(at, i, here);
      if (longest >= kGreedyLength) {
        i += static_cast<std::size_t>(longest);
        InsertUpTo(start_ + i);
      } else {
        ++i;
      }
    }
  }

  // Offers every copy that starts at window position `at` (block position `i`), four bytes
  // or more before the end of the input; returns the longest length found.
  int OfferCopies(std::size_t at, std::size_t i, std::uint32_t here) {
    const int limit = static_cast<int>(std::min<std::size_t>(end_ - at, kMaxCopyLength));
    const std::uint8_t* p = w_.window + at;
    const std::uint32_t me = base_ + static_cast<std::uint32_t>(at);
    const std::uint32_t quad = Quad(p);
    const Earlier earlier = Enter(at, quad);
    inserted_ = at + 1;
    int best = 1;
    // The pair table is indexed by the pair itself: an entry within reach always matches.
    if (me - earlier.pair <= kPairDistanceLimit) {
      const std::uint32_t distance = me - earlier.pair;
      Reach(i + 2, here + kLengthBits[2] + kPairDistanceCosts[distance - 1], 2, distance);
      best = 2;
    }
    if (me - earlier.triple <= kDictionary &&
        ((QuadAt(earlier.triple) ^ quad) & kTripleMask) == 0) {
      const std::uint32_t distance = me - earlier.triple;
      Reach(i + 3, here + kLengthBits[3] + kDistanceCosts[distance - 1], 3, distance);
      best = 3;
    }
    // With no triple within reach, the chain is only worth following when its first link
    // shares all four bytes (the triple's slot may have been taken by another triple).
    std::uint32_t candidate = earlier.chain;
    if (best < 3 && (me - candidate > kDictionary || QuadAt(candidate) != quad)) return best;
    // A chain link within reach is never overwritten, and links only lead further back.
    for (int depth = kChainDepth; depth > 0 && me - candidate <= kDictionary; --depth) {
      const std::uint8_t* q = w_.window + (candidate - base_);
      if (q[best] == p[best]) {
        const int length = MatchLength(p, q, limit);
        if (length > best) {
          const std::uint32_t distance = me - candidate;
          const std::uint64_t start = Step(here + kDistanceCosts[distance - 1], 0, distance);
          std::uint64_t* to = w_.steps + i;
          for (int l = std::max(best + 1, 3); l <= length; ++l) {
            to[l] = std::min(to[l], start + kLengthSteps[l]);
          }
          best = length;
          if (best >= kGreedyLength || best == limit) break;
        }
      }
      candidate -= w_.chain[candidate & (ImplodeWork::kChainSize - 1)];
    }
    return best;
  }

  // The copies of 2 and 3 bytes that fit in the last three bytes of the input, which are
  // never entered into the match finder.
  int OfferLastCopies(std::size_t at, std::size_t i, std::uint32_t here) {
    const std::size_t left = end_ - at;
    if (left < 2) return 0;
    const std::uint8_t* p = w_.window + at;
    const std::uint32_t me = base_ + static_cast<std::uint32_t>(at);
    const std::uint32_t pair = p[0] | (std::uint32_t{p[1]} << 8);
    int best = 1;
    const std::uint32_t pair_at = w_.last_pair[pair];
    if (me - pair_at <= kPairDistanceLimit) {
      Reach(i + 2, here + kLengthBits[2] + kPairDistanceCosts[me - pair_at - 1], 2, me - pair_at);
      best = 2;
    }
    if (left == 3) {
      const std::uint32_t triple = pair | (std::uint32_t{p[2]} << 16);
      const std::uint32_t triple_at =
          w_.last_triple[Hash<ImplodeWork::kTripleHashBits>(triple << 8)];
      if (me - triple_at <= kDictionary && (QuadAt(triple_at) & kTripleMask) == triple) {
        Reach(i + 3, here + kLengthBits[3] + kDistanceCosts[me - triple_at - 1], 3, me - triple_at);
        best = 3;
      }
    }
    return best;
  }

  static int StepLength(std::uint64_t step) { return static_cast<std::uint16_t>(step >> 16); }
  static std::uint32_t StepDistance(std::uint64_t step) { return static_cast<std::uint16_t>(step); }

  void WriteBlock() {
    // Walk back from the block's end, leaving the path's positions in the costs as a stack
    // (the stack never reaches a step the walk has still to read).
    std::size_t count = 0;
    for (std::size_t j = end_ - start_; j > 0;
         j -= static_cast<std::size_t>(StepLength(w_.steps[j]))) {
      w_.steps[count] = std::uint64_t{j} << 32 | (w_.steps[count] & 0xFFFFFFFFu);
      ++count;
    }
    const std::uint8_t* text = w_.window + start_;
    while (count > 0) {
      const auto j = static_cast<std::size_t>(w_.steps[--count] >> 32);
      const int length = StepLength(w_.steps[j]);
      if (length == 1) {
        const std::uint8_t byte = text[j - 1];
        if constexpr (kAscii) {
          out_.Put(std::uint32_t{kAsciiCodes[byte].value} << 1, 1 + kAsciiCodes[byte].bits);
        } else {
          out_.Put(std::uint32_t{byte} << 1, 9);
        }
        continue;
      }
      const std::uint32_t distance = StepDistance(w_.steps[j]) - 1u;
      const int low = DistanceLowBits(length, kDictionaryBits);
      const StreamCode code = kDistanceCodes[distance >> low];
      out_.Put(kLengthTokens[length].value, kLengthTokens[length].bits);
      out_.Put(code.value | ((distance & ((1u << low) - 1)) << code.bits), code.bits + low);
    }
  }

  // Keeps the last 4096 bytes as history for the next block.
  void Slide() {
    const std::size_t keep = std::min(end_, ImplodeWork::kHistory);
    const std::size_t shift = end_ - keep;
    std::memmove(w_.window, w_.window + shift, keep);
    base_ += static_cast<std::uint32_t>(shift);
    inserted_ -= std::min(inserted_, shift);
    start_ = end_ = keep;
    if (base_ >= kRebaseAt) {
      const std::uint32_t delta = base_ - kFirstBase;
      Rebase(delta);
      base_ -= delta;
    }
  }

  ByteSource& source_;
  ImplodeWork& w_;
  BitWriter out_;
  static constexpr std::uint32_t kDictionary = 64u << kDictionaryBits;
  static constexpr auto kDistanceCosts = DistanceCosts<kDictionaryBits>(kDictionaryBits);
  static constexpr auto kPairDistanceCosts = DistanceCosts<kDictionaryBits>(2);
  static constexpr std::uint32_t LiteralCost(std::uint8_t byte) {
    return kAscii ? 1u + kAsciiCodeBits[byte] : 9u;
  }

  std::uint32_t base_ = 0;  // absolute position of window[0]
  std::size_t start_ = 0;   // first byte of the block not yet written
  std::size_t end_ = 0;     // end of the bytes read into the window
  std::size_t inserted_ = 0;
  bool source_ended_ = false;
};

// Hands every piece on and keeps the failure of the one the sink refused, so that the parser
// deals in a flag only. The parse and this hand-over stay out of line of each other: a Status
// within the parser's reach (kept in it, or assigned by a Write inlined into it) costs the
// bit loop some four per cent more instructions.
class RefusalKeeper final : public ByteSink {
 public:
  explicit RefusalKeeper(ByteSink& sink) : sink_(sink) {}
  [[gnu::noinline]] Status Write(std::span<const std::uint8_t> bytes) override {
    refusal_ = sink_.Write(bytes);
    return refusal_;
  }
  const Status& refusal() const { return refusal_; }

 private:
  ByteSink& sink_;
  Status refusal_;
};

// The whole stream written; false when the sink refused a piece, or for a dictionary size
// outside the enumeration (nothing written).
[[gnu::noinline]] bool ImplodeInto(ByteSource& source, ByteSink& sink, CodecWorkArea& work,
                                   ImplodeSettings settings) {
  const bool ascii = settings.coding == LiteralCoding::kAscii;
  switch (settings.dictionary) {
    case DictionarySize::k1024:
      return ascii ? Imploder<true, 4>(source, sink, work.implode).Run()
                   : Imploder<false, 4>(source, sink, work.implode).Run();
    case DictionarySize::k2048:
      return ascii ? Imploder<true, 5>(source, sink, work.implode).Run()
                   : Imploder<false, 5>(source, sink, work.implode).Run();
    case DictionarySize::k4096:
      return ascii ? Imploder<true, 6>(source, sink, work.implode).Run()
                   : Imploder<false, 6>(source, sink, work.implode).Run();
  }
  return false;
}

}  // namespace

Status Implode(ByteSource& source, ByteSink& sink, CodecWorkArea& work, ImplodeSettings settings) {
  RefusalKeeper out(sink);
  if (ImplodeInto(source, out, work, settings)) return Status::Ok();
  return out.refusal().ok() ? Status::Fault({}, "no such dictionary size") : out.refusal();
}

std::unique_ptr<CodecWorkArea> ReserveCodecWorkArea() {
  return std::unique_ptr<CodecWorkArea>(new (std::nothrow) CodecWorkArea{});
}

std::unique_ptr<ExplodeWork> ReserveExplodeWork() {
  return std::unique_ptr<ExplodeWork>(new (std::nothrow) ExplodeWork{});
}

}  // namespace dorva::codec
