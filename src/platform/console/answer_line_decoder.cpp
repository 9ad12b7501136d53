#include "platform/console/answer_line_decoder.h"

#include <string_view>

namespace dorva::console {

namespace {

// Longer lines are not answers; they are not kept whole either.
constexpr std::size_t kMaxLine = 256;

std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::deque<Key> KeysOfEscapeLine(std::string_view line, bool ended) {
  KeyDecoder decoder;
  for (const char c : line) decoder.Feed(static_cast<std::uint8_t>(c));
  decoder.Pause();
  std::deque<Key> keys;
  while (const auto key = decoder.TakeKey()) keys.push_back(*key);
  if (ended && (keys.empty() || keys.back() != Character(kCharEscape))) {
    keys.push_back(Character(kCharEnter));
  }
  return keys;
}

std::deque<Key> KeysOfLine(std::string_view line, bool ended) {
  if (line.find('\x1b') != std::string_view::npos) return KeysOfEscapeLine(line, ended);
  const std::string word = AsciiLowerCase(TrimSpaces(line));
  if (word.empty()) return ended ? std::deque<Key>{Character(kCharEnter)} : std::deque<Key>{};
  if (word == "y" || word == "yes") return {Answer(1)};
  if (word == "n" || word == "no") return {Answer(2)};
  return {Answer(kAnswerNotUnderstood)};
}

}  // namespace

void AnswerLineDecoder::Feed(std::uint8_t byte) {
  const bool line_feed_after_return = byte == '\n' && after_carriage_return_;
  after_carriage_return_ = byte == '\r';
  if (line_feed_after_return) return;
  if (byte == '\r' || byte == '\n') return EndLine(true);
  if (line_.size() < kMaxLine) {
    line_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
}

void AnswerLineDecoder::Pause() {
  if (!line_.empty() || overlong_) EndLine(false);
}

std::optional<Key> AnswerLineDecoder::TakeKey() {
  while (current_.empty()) {
    if (waiting_.empty()) return std::nullopt;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
  }
  const Key key = current_.front();
  current_.pop_front();
  return key;
}

void AnswerLineDecoder::EndLine(bool ended) {
  waiting_.push_back(overlong_ ? std::deque<Key>{Answer(kAnswerNotUnderstood)}
                               : KeysOfLine(line_, ended));
  line_.clear();
  overlong_ = false;
}

}  // namespace dorva::console
