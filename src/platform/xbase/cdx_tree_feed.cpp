#include "platform/xbase/cdx_tree_feed.h"

#include <semaphore>
#include <thread>

#include "platform/xbase/key_rows.h"

namespace dorva::xbase::cdx {

void HeldPages::Put(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (through_ != nullptr) return through_->Put(offset, bytes);
  pieces_.push_back({offset, bytes_.size(), bytes.size()});
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void HeldPages::PassOn(PageSink& sink) {
  for (const Piece& piece : pieces_) {
    sink.Put(piece.offset, std::span<const std::uint8_t>(bytes_).subspan(piece.at, piece.size));
  }
  pieces_.clear();
  bytes_.clear();
}

namespace {

void AddRows(TreeBuilder& tree, std::span<const std::uint8_t> rows, std::size_t key_length) {
  const std::size_t width = key_length + 4;
  for (const std::uint8_t* row = rows.data(); row != rows.data() + rows.size(); row += width) {
    tree.Add({reinterpret_cast<const char*>(row), key_length}, RowRecord(row, key_length));
  }
}

// The builder's thread: woken with a block to add, it tells when the block is done.
class TreeThread {
 public:
  TreeThread(TreeBuilder& tree, std::size_t key_length)
      : thread_([this, &tree, key_length] {
          for (;;) {
            start_.acquire();
            if (stop_) return;
            AddRows(tree, block_, key_length);
            done_.release();
          }
        }) {}
  ~TreeThread() {
    Wait();
    stop_ = true;
    start_.release();
  }

  // `block` must stay as it is until Wait returns.
  void Start(std::span<const std::uint8_t> block) {
    block_ = block;
    busy_ = true;
    start_.release();
  }
  void Wait() {
    if (busy_) done_.acquire();
    busy_ = false;
  }

 private:
  std::binary_semaphore start_{0};
  std::binary_semaphore done_{0};
  std::span<const std::uint8_t> block_;
  bool busy_ = false;
  bool stop_ = false;
  std::jthread thread_;  // last: it starts once the rest is in place
};

}  // namespace

Result<bool> FeedTree(RowStream& keys, std::size_t key_length, TreeBuilder& tree,
                      HeldPages& held, PageSink& sink, LeafSpill spill) {
  if (sink.Settled()) return false;
  Result<std::span<const std::uint8_t>> first = keys.Next();
  if (!first.ok()) return first.status();
  if (first->empty()) return true;
  std::vector<std::uint8_t> blocks[2];
  blocks[0].assign(first->begin(), first->end());
  Result<std::span<const std::uint8_t>> next = keys.Next();
  if (!next.ok()) return next.status();
  if (next->empty()) {  // one block: no thread needed
    AddRows(tree, blocks[0], key_length);
    held.PassOn(sink);
    return !sink.Settled();
  }
  TreeThread builder(tree, key_length);
  builder.Start(blocks[0]);
  for (int filling = 1;; filling ^= 1) {
    blocks[filling].assign(next->begin(), next->end());
    builder.Wait();
    held.PassOn(sink);
    if (sink.Settled()) return false;
    if (spill.file != nullptr) {
      if (Status aside = tree.PutLeafEntriesAside(*spill.file, spill.kept); !aside.ok()) {
        return aside;
      }
    }
    if (blocks[filling].empty()) return true;
    builder.Start(blocks[filling]);
    next = keys.Next();
    if (!next.ok()) return next.status();
  }
}

}  // namespace dorva::xbase::cdx
