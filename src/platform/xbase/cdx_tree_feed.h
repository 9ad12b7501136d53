// A tree built from a stream of keys on a thread of its own, one block of rows behind the
// reading: the rows are read, and the tree's pages passed on to their sink, on the calling
// thread, so the files see their reads and writes in the same order as on one thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/status.h"
#include "platform/xbase/cdx_tree_writer.h"
#include "platform/xbase/row_stream.h"

namespace dorva::xbase::cdx {

// Pages held until they are passed on to another sink, or once told so, passed on as they
// come.
class HeldPages final : public PageSink {
 public:
  void Put(std::uint32_t offset, std::span<const std::uint8_t> bytes) override;
  void PassOn(PageSink& sink);
  void PassOnFromNow(PageSink& sink) {
    PassOn(sink);
    through_ = &sink;
  }

 private:
  struct Piece {
    std::uint32_t offset;
    std::size_t at;
    std::size_t size;
  };
  std::vector<std::uint8_t> bytes_;
  std::vector<Piece> pieces_;
  PageSink* through_ = nullptr;
};

// Where a tree puts aside the entries of its leaves past `kept` bytes of them; none without
// a file.
struct LeafSpill {
  ScratchFile* file = nullptr;
  std::size_t kept = 0;
};

// Every row of `keys` added to `tree`, whose pages go to `held`, and passed on from there to
// `sink` as they come; false when the sink wants nothing more.
Result<bool> FeedTree(RowStream& keys, std::size_t key_length, TreeBuilder& tree,
                      HeldPages& held, PageSink& sink, LeafSpill spill = {});

}  // namespace dorva::xbase::cdx
