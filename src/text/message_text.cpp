#include "text/message_text.h"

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

MemoLoad MessageText::LoadMemoText(MemoPort& port, std::string_view field) {
  const std::int64_t read = port.MemoRead(field, {blocks_->memo, kMemoReadCap});
  memo_length_ = read > 0 ? static_cast<std::size_t>(read) : 0;
  const std::span<const std::uint8_t> stored(blocks_->memo, memo_length_);
  const ExplodedBlock exploded = ExplodeBlock(stored, blocks_->text, blocks_->codec);
  text_.length = exploded.length;
  text_.changed = false;
  MemoLoad load;
  load.stored_length = static_cast<std::uint32_t>(memo_length_);
  load.end = exploded.end;
  load.text_cut = exploded.cut;
  load.longer_than_cap =
      memo_length_ == kMemoReadCap && port.MemoSize(field) > static_cast<std::int64_t>(kMemoReadCap);
  return load;
}

void MessageText::StoreMemoText(MemoPort& port, std::string_view field) {
  const std::uint32_t length =
      ImplodeBlock({blocks_->text, text_.length}, blocks_->memo, blocks_->codec);
  memo_length_ = length;
  port.MemoWrite(field, memo());
}

}  // namespace dorva
