// The message text module: the memo block, the text block and the codec work area, reserved
// once at start and reused for every memo, and the two transfers between a memo field and
// the text buffer. Nothing here allocates after Create.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/codec/codec.h"
#include "platform/codec/codec_work_area.h"
#include "text/memo_port.h"
#include "text/text_buffer.h"

namespace dorva {

// A memo is read up to this many bytes; a longer one is only read in part.
inline constexpr std::size_t kMemoReadCap = 65520;
// The memo block: the compressed stream of one memo as read or written (not the memo
// file's block size). Large enough for the stream of any text the text block holds.
inline constexpr std::size_t kStreamBufferSize = codec::MaxBinaryImplodeSize(kTextBlockSize);

struct MessageBlocks {
  std::uint8_t memo[kStreamBufferSize];
  std::uint8_t text[kTextBlockSize];
  codec::CodecWorkArea codec;
};

// What ExplodeMemoIntoText found. Only a clean memo may be repaired and stored anew; any
// other is to be carried over as it is stored.
struct ExplodedMemo {
  std::uint32_t stored_length = 0;  // bytes read into the memo block; 0: no memo
  codec::ExplodeEnd end = codec::ExplodeEnd::kInputExhausted;
  bool longer_than_cap = false;  // the memo is longer than kMemoReadCap; only its start was read
  bool text_cut = false;         // the text was longer than the text block; its end is missing

  bool HasMemo() const { return stored_length > 0; }
  // The text buffer holds the memo's whole text.
  bool Clean() const {
    return end == codec::ExplodeEnd::kEndCode && !longer_than_cap && !text_cut;
  }
};

class MessageText {
 public:
  using ReserveBlocks = std::unique_ptr<MessageBlocks> (*)();
  static std::unique_ptr<MessageBlocks> ReserveFromHeap();

  // Null when the blocks cannot be had: the run then ends with the out-of-memory status.
  static std::unique_ptr<MessageText> Create(ReserveBlocks reserve = ReserveFromHeap);

  // Reads the field's memo into the memo block and explodes it into the text buffer; clears
  // the change flag. A memo that cannot be read leaves both blocks empty and gives the error.
  Result<ExplodedMemo> ExplodeMemoIntoText(MemoPort& port, std::string_view field);
  // Implodes the text buffer and writes it as the field's memo. The text, its length and the
  // change flag stay as they were.
  void ImplodeTextIntoMemo(MemoPort& port, std::string_view field);

  TextBuffer& text() { return text_; }
  // The memo block's stream: the memo last loaded (its first kMemoReadCap bytes at most), or
  // last stored.
  std::span<const std::uint8_t> memo() const { return {blocks_->memo, memo_length_}; }

 private:
  explicit MessageText(std::unique_ptr<MessageBlocks> blocks);

  std::unique_ptr<MessageBlocks> blocks_;
  TextBuffer text_;
  std::size_t memo_length_ = 0;
};

}  // namespace dorva
