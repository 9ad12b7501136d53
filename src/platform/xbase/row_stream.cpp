#include "platform/xbase/row_stream.h"

#include <algorithm>
#include <cstring>

namespace dorva::xbase {

namespace {

constexpr std::size_t kMergeBlockBytes = 64 * 1024;

class BlocksStream final : public RowStream {
 public:
  explicit BlocksStream(std::vector<std::span<const std::uint8_t>> blocks)
      : blocks_(std::move(blocks)) {}
  Result<std::span<const std::uint8_t>> Next() override {
    while (next_ < blocks_.size() && blocks_[next_].empty()) ++next_;
    if (next_ == blocks_.size()) return std::span<const std::uint8_t>();
    return blocks_[next_++];
  }

 private:
  std::vector<std::span<const std::uint8_t>> blocks_;
  std::size_t next_ = 0;
};

class RunStream final : public RowStream {
 public:
  RunStream(const ScratchRun& run, std::size_t row_size, std::size_t buffer)
      : run_(run), buffer_(std::max<std::size_t>(1, buffer / row_size) * row_size) {}
  Result<std::span<const std::uint8_t>> Next() override {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), run_.size() - at_));
    if (n == 0) return std::span<const std::uint8_t>();
    if (Status read = run_.Read(at_, std::span(buffer_).first(n)); !read.ok()) return read;
    at_ += n;
    return std::span<const std::uint8_t>(buffer_).first(n);
  }

 private:
  const ScratchRun& run_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t at_ = 0;
};

// A tree of losers over the sources' current rows: each inner node holds the source that
// lost the match there, the root's winner is the smallest row, and after it is taken only
// the matches on its way up are played again. A source whose rows are used up loses every
// match. Rows are compared by their first eight key bytes, held as one number, before
// their bytes.
class MergeStream final : public RowStream {
 public:
  MergeStream(std::vector<MergeSource> sources, std::size_t key_length, bool unique)
      : sources_(std::move(sources)),
        key_length_(key_length),
        row_size_(key_length + 4),
        unique_(unique),
        heads_(sources_.size()),
        losers_(sources_.size(), 0),
        out_(std::max<std::size_t>(1, kMergeBlockBytes / row_size_) * row_size_),
        last_(row_size_) {}

  Result<std::span<const std::uint8_t>> Next() override {
    if (!started_) {
      started_ = true;
      for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (Status read = Refill(i); !read.ok()) return read;
      }
      if (!sources_.empty()) winner_ = Build(1);
    }
    const std::size_t compared = unique_ ? key_length_ : row_size_;
    std::size_t filled = 0;
    while (filled < out_.size() && !sources_.empty() && heads_[winner_].at != nullptr) {
      Head& top = heads_[winner_];
      // A source's own rows never repeat, so only a row from another source can.
      const std::uint8_t* last = filled > 0 ? out_.data() + filled - row_size_ : last_.data();
      const bool repeat = have_last_ && winner_ != last_source_ && top.prefix == last_prefix_ &&
                          std::memcmp(last, top.at, compared) == 0;
      if (!repeat) {
        std::memcpy(out_.data() + filled, top.at, row_size_);
        filled += row_size_;
        last_prefix_ = top.prefix;
        have_last_ = true;
      }
      last_source_ = winner_;
      top.at += row_size_;
      if (top.at == top.end) {
        if (Status read = Refill(winner_); !read.ok()) return read;
      } else {
        top.prefix = Prefix(top.at);
      }
      Replay(winner_);
    }
    if (filled > 0) std::memcpy(last_.data(), out_.data() + filled - row_size_, row_size_);
    return std::span<const std::uint8_t>(out_).first(filled);
  }

 private:
  struct Head {
    const std::uint8_t* at = nullptr;  // null once the source is used up
    const std::uint8_t* end = nullptr;
    std::uint64_t prefix = 0;
  };

  std::uint64_t Prefix(const std::uint8_t* row) const {
    std::uint64_t word = 0;
    const std::size_t n = std::min<std::size_t>(8, key_length_);
    for (std::size_t i = 0; i < n; ++i) word = word << 8 | row[i];
    return word << (8 * (8 - n));
  }

  // Whether source a's row comes before source b's.
  bool Before(std::size_t a, std::size_t b) const {
    const Head& x = heads_[a];
    const Head& y = heads_[b];
    if (y.at == nullptr) return x.at != nullptr;
    if (x.at == nullptr) return false;
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    if (!unique_) {
      const int order = std::memcmp(x.at, y.at, row_size_);
      return order != 0 ? order < 0 : a < b;
    }
    const int order = std::memcmp(x.at, y.at, key_length_);
    if (order != 0) return order < 0;
    if (sources_[a].rank != sources_[b].rank) return sources_[a].rank < sources_[b].rank;
    const int records = std::memcmp(x.at + key_length_, y.at + key_length_, 4);
    return records != 0 ? records < 0 : a < b;
  }

  // The winner of the subtree at `node` (leaves are k..2k-1, source = leaf - k), the losers
  // kept on the way.
  std::size_t Build(std::size_t node) {
    const std::size_t k = sources_.size();
    if (node >= k) return node - k;
    const std::size_t left = Build(2 * node);
    const std::size_t right = Build(2 * node + 1);
    if (Before(right, left)) {
      losers_[node] = left;
      return right;
    }
    losers_[node] = right;
    return left;
  }

  void Replay(std::size_t source) {
    std::size_t winner = source;
    for (std::size_t node = (source + sources_.size()) / 2; node >= 1; node /= 2) {
      if (Before(losers_[node], winner)) std::swap(losers_[node], winner);
    }
    winner_ = winner;
  }

  Status Refill(std::size_t source) {
    Head& head = heads_[source];
    Result<std::span<const std::uint8_t>> rows = sources_[source].rows->Next();
    if (!rows.ok()) return rows.status();
    head.at = rows->empty() ? nullptr : rows->data();
    head.end = rows->data() + rows->size();
    if (head.at != nullptr) head.prefix = Prefix(head.at);
    return Status::Ok();
  }

  std::vector<MergeSource> sources_;
  std::size_t key_length_;
  std::size_t row_size_;
  bool unique_;
  std::vector<Head> heads_;
  std::vector<std::size_t> losers_;  // [0] unused
  std::size_t winner_ = 0;
  bool started_ = false;
  std::vector<std::uint8_t> out_;
  std::vector<std::uint8_t> last_;  // the row given last, kept past its block
  // The first key bytes of the row given last, and where the row taken last came from.
  std::uint64_t last_prefix_ = 0;
  std::size_t last_source_ = 0;
  bool have_last_ = false;
};

}  // namespace

std::unique_ptr<RowStream> StreamRows(const KeyRows& rows) {
  std::vector<std::span<const std::uint8_t>> blocks;
  for (std::size_t i = 0; i < rows.block_count(); ++i) blocks.push_back(rows.BlockRows(i));
  return std::make_unique<BlocksStream>(std::move(blocks));
}

std::unique_ptr<RowStream> StreamBlocks(const std::vector<KeyRows::Block>& blocks) {
  return std::make_unique<BlocksStream>(
      std::vector<std::span<const std::uint8_t>>(blocks.begin(), blocks.end()));
}

std::unique_ptr<RowStream> StreamRun(const ScratchRun& run, std::size_t row_size,
                                     std::size_t buffer) {
  return std::make_unique<RunStream>(run, row_size, buffer);
}

std::unique_ptr<RowStream> MergeRows(std::vector<MergeSource> sources, std::size_t key_length,
                                     bool unique) {
  return std::make_unique<MergeStream>(std::move(sources), key_length, unique);
}

}  // namespace dorva::xbase
