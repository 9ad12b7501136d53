#include "ui/pick_list.h"

#include <algorithm>

#include "platform/base/string_ops.h"

namespace dorva::ui {

namespace {

constexpr std::size_t kMaxItemText = 78;

}  // namespace

std::string FitItemText(std::string_view text, int width, bool centred) {
  const std::string cut = Cut(text, kMaxItemText);
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  std::string fitted;
  if (cut.size() < w) {
    fitted.assign(centred ? (w - cut.size()) / 2 : 0, ' ');
    fitted += cut;
    fitted.resize(w, ' ');
  } else {
    fitted = cut.substr(centred ? (cut.size() - w) / 2 : 0, w);
  }
  return Cut(fitted, kMaxItemText);
}

std::string AnswerPrompt(const std::vector<std::string>& answers) {
  std::string prompt = "[";
  for (std::size_t i = 0; i < answers.size(); ++i) prompt += (i == 0 ? "" : "/") + answers[i];
  prompt += "]";
  // y and n answer with the first and the second: a hint only where that is yes and no.
  if (answers.size() == 2) prompt += " (y/n)";
  return prompt;
}

PickList::PickList(Screen& screen, console::Keyboard& keyboard, int left, int top, int right,
                   int bottom, std::string_view title, PickListColours colours, bool centred)
    : screen_(screen),
      keyboard_(keyboard),
      left_(left),
      top_(top),
      right_(right),
      bottom_(bottom),
      title_(title),
      colours_(colours),
      centred_(centred),
      saved_colour_(screen.colour()),
      saved_column_(screen.cursor_column()),
      saved_row_(screen.cursor_row()),
      saved_screen_(screen.SaveScreen()) {}

PickList::~PickList() {
  screen_.RestoreScreen(std::move(saved_screen_));
  screen_.set_colour(saved_colour_);
  screen_.SetCursor(saved_column_, saved_row_);
}

void PickList::AddItem(std::string_view text) {
  texts_.emplace_back(Cut(text, kMaxItemText));
  items_.push_back(FitItemText(text, right_ - left_ - 1, centred_));
}

int PickList::Run(int start) {
  if (items_.empty()) return 0;
  if (start < 1 || start > count()) start = 1;
  Ask(start);
  int chosen = 0;
  int not_answers = 0;
  for (;;) {
    if (redraw_) DrawItems();
    DrawCurrent(colours_.bar);
    const console::Key key = keyboard_.ReadKey();
    DrawCurrent(colours_.normal);
    if (key.resumed) {
      Ask(start);
      continue;
    }
    if (key.is_answer) {
      if (key.code >= 1 && key.code <= count()) {
        chosen = key.code;
        break;
      }
      if (++not_answers < kAnswerTries) {
        screen_.DialogLine(kAskedAgain);
        screen_.DialogLine(AnswerPrompt(texts_));
        continue;
      }
      screen_.DialogLine(kNotAnAnswer);
      break;
    }
    if (key.code == console::kCharEnter) {
      chosen = current_ + 1;
      break;
    }
    if (key.code == console::kCharEscape) break;
    if (key.is_scan_code) Navigate(key.code);
  }
  keyboard_.AnswerTaken();
  screen_.DialogLine(chosen == 0 ? "Esc" : texts_[static_cast<std::size_t>(chosen - 1)]);
  return chosen;
}

void PickList::Ask(int start) {
  DrawFrame();
  screen_.DialogLine(title_);
  for (const std::string& text : texts_) screen_.DialogLine(text);
  screen_.DialogLine(AnswerPrompt(texts_));
  keyboard_.OfferAnswers(texts_);
  MoveToStart(start);
}

void PickList::DrawFrame() {
  screen_.set_colour(colours_.frame);
  screen_.DrawBox(left_, top_, right_, bottom_, kFrameMixed, true);
  screen_.set_colour(colours_.title);
  const std::string title = Cut(title_, kMaxItemText);
  const int inner_width = right_ - left_ - 1;
  screen_.PutString(left_ + (inner_width + 2 - static_cast<int>(title.size())) / 2, top_, title);
}

void PickList::DrawItems() {
  screen_.set_colour(colours_.normal);
  int row = first_row();
  for (int item = window_top_;; item = Next(item)) {
    screen_.PutString(left_ + 1, row++, items_[static_cast<std::size_t>(item)]);
    if (item == last_item() || row == bottom_) break;
  }
  const std::string blank(static_cast<std::size_t>(std::max(right_ - left_ - 1, 0)), ' ');
  for (; row <= last_row(); ++row) screen_.PutString(left_ + 1, row, blank);
  redraw_ = false;
}

void PickList::DrawCurrent(std::uint8_t colour) {
  screen_.set_colour(colour);
  screen_.PutString(left_ + 1, bar_row_, items_[static_cast<std::size_t>(current_)]);
}

// The bar walks down from the first item; each time it would reach the bottom frame the
// window starts afresh with the item under it.
void PickList::MoveToStart(int start) {
  current_ = 0;
  window_top_ = 0;
  bar_row_ = first_row();
  redraw_ = true;
  while (current_ + 1 != start) {
    current_ = Next(current_);
    if (++bar_row_ == bottom_) {
      window_top_ = current_;
      bar_row_ = first_row();
    }
  }
}

void PickList::Navigate(std::uint8_t scan_code) {
  switch (scan_code) {
    case console::kScanHome:
    case console::kScanCtrlPageUp: Home(); break;
    case console::kScanEnd:
    case console::kScanCtrlPageDown:
      current_ = last_item();
      ShowLastPage();
      break;
    case console::kScanUp: Up(); break;
    case console::kScanDown: Down(); break;
    case console::kScanPageUp: PageUp(); break;
    case console::kScanPageDown: PageDown(); break;
    default: break;
  }
}

void PickList::Home() {
  current_ = window_top_ = 0;
  bar_row_ = first_row();
  redraw_ = true;
}

// The window ends with the last item, and the bar stands on it.
void PickList::ShowLastPage() {
  window_top_ = last_item();
  bar_row_ = first_row();
  redraw_ = true;
  while (window_top_ != 0 && bar_row_ < last_row()) {
    window_top_ = Previous(window_top_);
    ++bar_row_;
  }
}

void PickList::Up() {
  if (current_ == 0) {
    ShowLastPage();
    current_ = last_item();
    return;
  }
  if (--bar_row_ == top_) {
    window_top_ = Previous(window_top_);
    bar_row_ = first_row();
    redraw_ = true;
  }
  current_ = Previous(current_);
}

void PickList::Down() {
  if (current_ == last_item()) {
    Home();
    return;
  }
  if (++bar_row_ == bottom_) {
    window_top_ = Next(window_top_);
    bar_row_ = last_row();
    redraw_ = true;
  }
  current_ = Next(current_);
}

void PickList::PageUp() {
  const int page = last_row() - first_row() + 1;
  for (int step = 0; step < page && window_top_ != 0; ++step) window_top_ = Previous(window_top_);
  current_ = window_top_;
  bar_row_ = first_row();
  redraw_ = true;
}

void PickList::PageDown() {
  while (bar_row_ != last_row() && current_ != last_item()) {
    current_ = Next(current_);
    ++bar_row_;
  }
  if (current_ == last_item()) return;
  current_ = window_top_ = Next(current_);
  bar_row_ = first_row();
  redraw_ = true;
}

}  // namespace dorva::ui
