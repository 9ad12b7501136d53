#include "platform/console/console_session.h"

#include <gtest/gtest.h>

namespace dorva::console {
namespace {

TEST(ChooseConsoleMode, DrawsOnlyOnATerminalOfAtLeast80By25) {
  struct Case {
    TerminalFacts facts;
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

TEST(ColourDepthFor, KnowsTheCommonTerminals) {
  struct Case {
    const char* term;
    ColourDepth depth;
  };
  for (auto [term, depth] : {
           Case{"xterm", ColourDepth::kSixteen},
           {"xterm-256color", ColourDepth::kSixteen},
           {"screen", ColourDepth::kSixteen},
           {"tmux-256color", ColourDepth::kSixteen},
           {"rxvt-unicode", ColourDepth::kSixteen},
           {"vte-256color", ColourDepth::kSixteen},
           {"linux", ColourDepth::kEight},
           {"ansi", ColourDepth::kEight},
           {"xterm-mono", ColourDepth::kMonochrome},
           {"linux-m", ColourDepth::kMonochrome},
           {"vt100", ColourDepth::kMonochrome},
           {"vt220", ColourDepth::kMonochrome},
           {"wyse50", ColourDepth::kMonochrome},
       }) {
    EXPECT_EQ(ColourDepthFor(term), depth) << term;
  }
}

}  // namespace
}  // namespace dorva::console
