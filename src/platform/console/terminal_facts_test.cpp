#include "platform/console/terminal_facts.h"

#include <gtest/gtest.h>

namespace dorva::console {
namespace {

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
