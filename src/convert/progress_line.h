// What a long step of a table's conversion is doing, drawn behind its open progress line:
// indexing the old base, copying with the count, closing and syncing, the swap. It lives in
// the screen's cells only, so plain output never shows it, and it is blanked before the
// line is finished, which then reads exactly as written. A step that stops the run leaves
// it standing, so the screen shows where the run stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/screen.h"

namespace dorva::convert {

class ProgressLine {
 public:
  explicit ProgressLine(ui::Screen& screen);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The step's name alone, or with how far it has come ("indexing 4096/300000").
  void Show(std::string_view step);
  void Show(std::string_view step, std::uint32_t done, std::uint32_t total);
  // A part of the step last shown ("closing and syncing, sorting FROM").
  void ShowPart(std::string_view part);
  void Clear() { Draw(""); }

 private:
  void Draw(std::string text);

  ui::Screen& screen_;
  int column_;
  int row_;
  std::string step_;
  std::size_t shown_ = 0;
};

}  // namespace dorva::convert
