// What the process knows of its terminal at start: whether input and output are terminals,
// the window's size and the terminal's name, and how many colours that name can show.
#pragma once

#include <string_view>

namespace dorva::console {

struct TerminalFacts {
  bool input_is_terminal = false;
  bool output_is_terminal = false;
  int columns = 0;
  int rows = 0;
  std::string_view term;
};

// The facts of standard input and output and of TERM.
TerminalFacts ReadTerminalFacts();

// What the terminal can show of the sixteen text colours.
enum class ColourDepth {
  kMonochrome,  // no colours: bold, dim and reverse stand in for them
  kEight,       // eight colours: bright foregrounds as bold, bright backgrounds as blink
  kSixteen,     // sixteen foreground and background colours
};

// Told by the terminal's name, as terminfo is not consulted: xterm-compatible terminals,
// tmux and screen have sixteen colours, the Linux console eight, a "-m" or "mono" type and
// the old video terminals none.
ColourDepth ColourDepthFor(std::string_view term);

}  // namespace dorva::console
