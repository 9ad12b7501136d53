// Implode: a cheapest-path parse under the format's fixed code costs. The input is taken in
// blocks behind 4096 bytes of history. For every position of a block a match finder offers
// the nearest copy of each length it can reach (hash chains over four bytes, and the last
// position of each byte pair and triple for copies of 2 and 3); a forward pass keeps the
// cheapest bit cost of reaching every position, and the path back from the block's end is
// written out.
//
// Searched without limits, this parse is the smallest stream the format allows for a text
// (on the message corpus 1.8% below the classic encoder). The two limits below trade a
// little of that for speed: a copy of kGreedyLength bytes or more is taken at once, without
// searching the positions it covers, and a chain is followed kChainDepth links deep.
#include <algorithm>
#include <cstring>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"

namespace dorva::codec {
namespace {

constexpr int kChainDepth = 4;
constexpr int kGreedyLength = 8;
constexpr std::uint32_t kFirstBase = 1u << 16;
constexpr std::uint32_t kRebaseAt = 1u << 31;
constexpr std::uint32_t kUnreached = 0xFFFFFFFFu;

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
    if (used_ > 0 && !refused_) refused_ = !sink_.Write(buffer_.first(used_));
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

inline std::uint32_t Pair(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
inline std::uint32_t Triple(const std::uint8_t* p) { return Pair(p) | (std::uint32_t{p[2]} << 16); }
inline std::uint32_t Quad(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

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
      const std::size_t got =
          std::min(source_.Read({w_.window + end_, room}), room);
      if (got == 0) source_ended_ = true;
      end_ += got;
    }
  }

  // Takes `delta` off every stored position; positions below it become out of reach.
  void Rebase(std::uint32_t delta) {
    auto lower = [delta](std::uint32_t& p) { p = p > delta ? p - delta : 0; };
    std::for_each(std::begin(w_.head), std::end(w_.head), lower);
    std::for_each(std::begin(w_.chain), std::end(w_.chain), lower);
    std::for_each(std::begin(w_.last_pair), std::end(w_.last_pair), lower);
    std::for_each(std::begin(w_.last_triple), std::end(w_.last_triple), lower);
    w_.next_call_base = kFirstBase;
  }

  // Enters window positions up to (not including) `until` into the match finder. The last
  // three bytes of the input are never entered: nothing follows them to match.
  void InsertUpTo(std::size_t until) {
    const std::size_t stop = std::min(until, end_ >= 4 ? end_ - 3 : 0);
    for (; inserted_ < stop; ++inserted_) Enter(inserted_);
  }

  Earlier Enter(std::size_t at) {
    const std::uint8_t* p = w_.window + at;
    const std::uint32_t me = base_ + static_cast<std::uint32_t>(at);
    std::uint32_t& pair = w_.last_pair[Hash<ImplodeWork::kPairHashBits>(Pair(p))];
    std::uint32_t& triple = w_.last_triple[Hash<ImplodeWork::kTripleHashBits>(Triple(p))];
    std::uint32_t& head = w_.head[Hash<ImplodeWork::kHashBits>(Quad(p))];
    const Earlier earlier{pair, triple, head};
    pair = triple = head = me;
    w_.chain[me & (ImplodeWork::kChainSize - 1)] = earlier.chain;
    return earlier;
  }

  // True when `candidate` is an earlier position within `reach` of `me` whose bytes give the
  // same `key` (Pair, Triple or Quad) as those at `me`.
  template <std::uint32_t (*kKey)(const std::uint8_t*)>
  bool Matches(std::uint32_t candidate, std::uint32_t me, std::uint32_t reach,
               std::uint32_t key) const {
    return me - candidate <= reach && kKey(w_.window + (candidate - base_)) == key;
  }

  void Reach(std::size_t to, std::uint32_t cost, int length, std::uint32_t distance) {
    ImplodeWork::Step& step = w_.steps[to];
    if (cost < step.cost) {
      step = {cost, static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)};
    }
  }

  std::uint32_t CopyCost(int length, std::uint32_t distance) const {
    const int low = DistanceLowBits(length, kDictionaryBits);
    return kLengthTokens[length].bits + kDistanceCodes[(distance - 1) >> low].bits +
           static_cast<std::uint32_t>(low);
  }

  void ParseBlock() {
    const std::size_t n = end_ - start_;
    w_.steps[0].cost = 0;
    for (std::size_t j = 1; j <= n; ++j) w_.steps[j].cost = kUnreached;
    std::size_t i = 0;
    while (i < n) {
      const std::size_t at = start_ + i;
      InsertUpTo(at);
      const std::uint32_t here = w_.steps[i].cost;
      Reach(i + 1, here + LiteralCost(w_.window[at]), 1, 0);
      const int longest = OfferCopies(at, i, here);
      if (longest >= kGreedyLength) {
        i += static_cast<std::size_t>(longest);
      } else {
        ++i;
      }
    }
  }

  // Offers every copy that starts at window position `at` (block position `i`); returns the
  // longest length found.
  int OfferCopies(std::size_t at, std::size_t i, std::uint32_t here) {
    const int limit = static_cast<int>(std::min<std::size_t>(end_ - at, kMaxCopyLength));
    if (limit < 2) return 0;
    const std::uint8_t* p = w_.window + at;
    const std::uint32_t me = base_ + static_cast<std::uint32_t>(at);
    Earlier earlier;
    if (limit >= 4) {
      earlier = Enter(at);
      inserted_ = at + 1;
    } else {
      earlier.pair = w_.last_pair[Hash<ImplodeWork::kPairHashBits>(Pair(p))];
      if (limit == 3) earlier.triple = w_.last_triple[Hash<ImplodeWork::kTripleHashBits>(Triple(p))];
    }
    int best = 1;
    if (Matches<Pair>(earlier.pair, me, kPairDistanceLimit, Pair(p))) {
      Reach(i + 2, here + CopyCost(2, me - earlier.pair), 2, me - earlier.pair);
      best = 2;
    }
    if (limit >= 3 && Matches<Triple>(earlier.triple, me, kDictionary, Triple(p))) {
      Reach(i + 3, here + CopyCost(3, me - earlier.triple), 3, me - earlier.triple);
      best = 3;
    }
    if (limit < 4) return best;
    // With no triple within reach, the chain is only worth following when its first link
    // shares all four bytes (the triple's slot may have been taken by another triple).
    if (best < 3 && !Matches<Quad>(earlier.chain, me, kDictionary, Quad(p))) return best;
    int depth = kChainDepth;
    std::uint32_t previous = me;
    std::uint32_t candidate = earlier.chain;
    while (candidate < previous && me - candidate <= kDictionary && depth-- > 0) {
      const std::uint8_t* q = w_.window + (candidate - base_);
      if (q[best] == p[best]) {
        const int length = MatchLength(p, q, limit);
        if (length > best) {
          const std::uint32_t distance = me - candidate;
          for (int l = std::max(best + 1, 3); l <= length; ++l) {
            Reach(i + static_cast<std::size_t>(l), here + CopyCost(l, distance), l, distance);
          }
          best = length;
          if (best >= kGreedyLength || best == limit) break;
        }
      }
      previous = candidate;
      candidate = w_.chain[candidate & (ImplodeWork::kChainSize - 1)];
    }
    return best;
  }

  void WriteBlock() {
    // Walk back from the block's end, leaving the path's positions in the costs as a stack.
    std::size_t count = 0;
    for (std::size_t j = end_ - start_; j > 0; j -= w_.steps[j].length) {
      w_.steps[count++].cost = static_cast<std::uint32_t>(j);
    }
    const std::uint8_t* text = w_.window + start_;
    while (count > 0) {
      const std::size_t j = w_.steps[--count].cost;
      const int length = w_.steps[j].length;
      if (length == 1) {
        const std::uint8_t byte = text[j - 1];
        if constexpr (kAscii) {
          out_.Put(std::uint32_t{kAsciiCodes[byte].value} << 1, 1 + kAsciiCodes[byte].bits);
        } else {
          out_.Put(std::uint32_t{byte} << 1, 9);
        }
        continue;
      }
      const std::uint32_t distance = w_.steps[j].distance - 1u;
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
  static constexpr std::uint32_t LiteralCost(std::uint8_t byte) {
    return kAscii ? 1u + kAsciiCodeBits[byte] : 9u;
  }

  std::uint32_t base_ = 0;  // absolute position of window[0]
  std::size_t start_ = 0;   // first byte of the block not yet written
  std::size_t end_ = 0;     // end of the bytes read into the window
  std::size_t inserted_ = 0;
  bool source_ended_ = false;
};

}  // namespace

bool Implode(ByteSource& source, ByteSink& sink, CodecWorkArea& work, ImplodeSettings settings) {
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
  return false;  // a dictionary size outside the enumeration: nothing was written
}

std::unique_ptr<CodecWorkArea> ReserveCodecWorkArea() {
  return std::unique_ptr<CodecWorkArea>(new (std::nothrow) CodecWorkArea{});
}

}  // namespace dorva::codec
