#include "text/message_text.h"

#include <algorithm>
#include <new>

#include "text/memo_blocks.h"

namespace dorva {

std::unique_ptr<MessageBlocks> MessageText::ReserveFromHeap() {
  // Zeroed: the codec work area must start clear.
  return std::unique_ptr<MessageBlocks>(new (std::nothrow) MessageBlocks{});
}

std::unique_ptr<MessageText> MessageText::Create(ReserveBlocks reserve) {
  std::unique_ptr<MessageBlocks> blocks = reserve();
  if (!blocks) return nullptr;
  return std::unique_ptr<MessageText>(new (std::nothrow) MessageText(std::move(blocks)));
}

MessageText::MessageText(std::unique_ptr<MessageBlocks> blocks)
    : blocks_(std::move(blocks)), text_{blocks_->text, 0, false} {}

Result<ExplodedMemo> MessageText::ExplodeMemoIntoText(MemoPort& port, std::string_view field) {
  memo_length_ = 0;
  text_.length = 0;
  text_.changed = false;
  const Result<std::size_t> read = port.MemoRead(field, {blocks_->memo, kMemoReadCap});
  if (!read.ok()) return read.status();
  memo_length_ = std::min(*read, kMemoReadCap);
  const std::span<const std::uint8_t> stored(blocks_->memo, memo_length_);
  const ExplodedBlock exploded = ExplodeBlock(stored, blocks_->text, blocks_->codec);
  text_.length = exploded.length;
  ExplodedMemo memo;
  memo.stored_length = static_cast<std::uint32_t>(memo_length_);
  memo.end = exploded.end;
  memo.text_cut = exploded.cut;
  if (memo_length_ == kMemoReadCap) {
    const Result<std::uint32_t> size = port.MemoLength(field);
    if (!size.ok()) return size.status();
    memo.longer_than_cap = *size > kMemoReadCap;
  }
  return memo;
}

void MessageText::ImplodeTextIntoMemo(MemoPort& port, std::string_view field) {
  const std::uint32_t length =
      ImplodeBlock({blocks_->text, text_.length}, blocks_->memo, blocks_->codec);
  memo_length_ = length;
  port.MemoWrite(field, memo());
}

}  // namespace dorva
