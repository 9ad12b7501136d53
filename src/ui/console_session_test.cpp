#include "ui/console_session.h"

#include <gtest/gtest.h>

namespace dorva::ui {
namespace {

TEST(ChooseConsoleMode, DrawsOnlyOnATerminalOfAtLeast80By25) {
  struct Case {
    console::TerminalFacts facts;
    ConsoleMode mode;
  };
  for (auto [facts, mode] : {
           Case{{true, true, 80, 25, "xterm"}, ConsoleMode::kTerminal},
           {{true, true, 200, 60, "tmux-256color"}, ConsoleMode::kTerminal},
           {{true, true, 79, 25, "xterm"}, ConsoleMode::kPlain},
           {{true, true, 80, 24, "xterm"}, ConsoleMode::kPlain},
           {{true, true, 80, 25, "dumb"}, ConsoleMode::kPlain},
           {{true, true, 80, 25, ""}, ConsoleMode::kPlain},
           {{false, true, 80, 25, "xterm"}, ConsoleMode::kPlain},
           {{true, false, 0, 0, "xterm"}, ConsoleMode::kPlain},
       }) {
    EXPECT_EQ(ChooseConsoleMode(facts), mode)
        << facts.input_is_terminal << facts.output_is_terminal << " " << facts.columns << "x"
        << facts.rows << " " << facts.term;
  }
}

}  // namespace
}  // namespace dorva::ui
