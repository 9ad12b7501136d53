#include "platform/console/answer_line_decoder.h"

#include <string_view>

#include "platform/base/cp866.h"
#include "platform/base/string_ops.h"

namespace dorva::console {

namespace {

// Longer lines are not answers; they are not kept whole either.
constexpr std::size_t kMaxLine = 256;

}  // namespace

void AnswerLineDecoder::Feed(std::uint8_t byte) {
  const bool line_feed_after_return = byte == '\n' && after_carriage_return_;
  after_carriage_return_ = byte == '\r';
  if (line_feed_after_return) return;
  if (byte == '\r' || byte == '\n') return EndLine(true);
  if (line_.bytes.size() < kMaxLine) {
    line_.bytes += static_cast<char>(byte);
  } else {
    line_.overlong = true;
  }
}

void AnswerLineDecoder::Pause() {
  if (!line_.bytes.empty() || line_.overlong) EndLine(false);
}

std::optional<Key> AnswerLineDecoder::TakeKey() {
  while (current_.empty()) {
    if (waiting_.empty()) return std::nullopt;
    current_ = KeysOf(waiting_.front());
    waiting_.pop_front();
  }
  const Key key = current_.front();
  current_.pop_front();
  return key;
}

void AnswerLineDecoder::Reset() {
  line_ = {};
  after_carriage_return_ = false;
  current_.clear();
  waiting_.clear();
}

void AnswerLineDecoder::EndLine(bool ended) {
  line_.ended = ended;
  waiting_.push_back(std::move(line_));
  line_ = {};
}

std::deque<Key> AnswerLineDecoder::KeysOf(const Line& line) const {
  if (line.overlong) return {Answer(kAnswerNotUnderstood)};
  if (line.bytes.find('\x1b') != std::string::npos) return KeysOfEscapeLine(line);
  const std::string word = UpperCase(TrimView(InCodePage866(line.bytes)));
  if (word.empty()) return line.ended ? std::deque<Key>{Character(kCharEnter)} : std::deque<Key>{};
  if (word == "Y" || word == "YES") return {Answer(1)};
  if (word == "N" || word == "NO") return {Answer(2)};
  for (std::size_t i = 0; i < answers_.size(); ++i) {
    if (word == UpperCase(TrimView(answers_[i]))) return {Answer(static_cast<std::uint8_t>(i + 1))};
  }
  return {Answer(kAnswerNotUnderstood)};
}

std::deque<Key> AnswerLineDecoder::KeysOfEscapeLine(const Line& line) const {
  KeyDecoder decoder(charset_);
  for (const char c : line.bytes) decoder.Feed(static_cast<std::uint8_t>(c));
  decoder.Pause();
  std::deque<Key> keys;
  while (const auto key = decoder.TakeKey()) keys.push_back(*key);
  if (line.ended && (keys.empty() || keys.back() != Character(kCharEscape))) {
    keys.push_back(Character(kCharEnter));
  }
  return keys;
}

// A character code page 866 lacks, or bytes that are none of the set's, become "?".
std::string AnswerLineDecoder::InCodePage866(std::string_view bytes) const {
  Charset::Reader reader(charset_);
  std::string text;
  for (const char c : bytes) {
    const auto letter = reader.Feed(static_cast<std::uint8_t>(c));
    if (!letter) continue;
    const int character = UnicodeToCp866(*letter);
    text += character >= 0 ? static_cast<char>(character) : '?';
  }
  if (reader.holding()) text += '?';
  return text;
}

}  // namespace dorva::console
