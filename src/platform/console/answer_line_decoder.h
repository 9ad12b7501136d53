// Plain input read as lines, one answer each. A line ends at CR, LF or CR LF. An empty line
// is Enter; "y" or "yes" answers with the first choice and "n" or "no" with the second, and
// the text of an answer the question offers is that answer, each in any letter case and
// between spaces; a line with an ESC in it is read as keys (cursor-key sequences, a lone Esc)
// followed by Enter for its line end, unless it ends in Esc; any other line is an answer that
// was not understood. A line is read in the terminal's character set, and only when its keys
// are taken, so it answers the question asked then.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/charset.h"
#include "platform/console/key_decoder.h"

namespace dorva::console {

class AnswerLineDecoder final : public InputDecoder {
 public:
  explicit AnswerLineDecoder(const Charset& charset = Charset::Utf8()) : charset_(charset) {}

  void Feed(std::uint8_t byte) override;
  // The input ended: a last line without its line end is read as it stands.
  void Pause() override;
  // A line waits for its end however long it takes.
  bool holding() const override { return false; }
  std::optional<Key> TakeKey() override;
  void DropRestOfLine() override { current_.clear(); }
  void Reset() override;
  void OfferAnswers(std::span<const std::string> answers) override {
    answers_.assign(answers.begin(), answers.end());
  }

 private:
  struct Line {
    std::string bytes;
    bool ended = false;     // by a line end, not by the end of the input
    bool overlong = false;  // too long to be an answer
  };

  void EndLine(bool ended);
  std::deque<Key> KeysOf(const Line& line) const;
  std::deque<Key> KeysOfEscapeLine(const Line& line) const;
  std::string InCodePage866(std::string_view bytes) const;

  Charset charset_;
  std::vector<std::string> answers_;
  Line line_;
  bool after_carriage_return_ = false;
  std::deque<Key> current_;  // what is left of the line the last key came from
  std::deque<Line> waiting_;  // whole lines not read from yet
};

}  // namespace dorva::console
