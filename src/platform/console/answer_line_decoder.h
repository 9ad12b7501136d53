// Plain input read as lines, one answer each. A line ends at CR, LF or CR LF. An empty line
// is Enter; "y" or "yes" answers with the first choice and "n" or "no" with the second, in
// any letter case and between spaces; a line with an ESC in it is read as keys (cursor-key
// sequences, a lone Esc) followed by Enter for its line end, unless it ends in Esc; any
// other line is an answer that was not understood.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/console/key_decoder.h"

namespace dorva::console {

class AnswerLineDecoder final : public InputDecoder {
 public:
  void Feed(std::uint8_t byte) override;
  // The input ended: a last line without its line end is read as it stands.
  void Pause() override;
  // A line waits for its end however long it takes.
  bool holding() const override { return false; }
  std::optional<Key> TakeKey() override;
  void DropRestOfLine() override { current_.clear(); }

 private:
  void EndLine(bool ended);

  std::string line_;
  bool overlong_ = false;
  bool after_carriage_return_ = false;
  std::deque<Key> current_;              // what is left of the line the last key came from
  std::deque<std::deque<Key>> waiting_;  // whole lines not read from yet
};

}  // namespace dorva::console
