#include "platform/console/terminal_facts.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace dorva::console {

TerminalFacts ReadTerminalFacts() {
  TerminalFacts facts;
  facts.input_is_terminal = isatty(STDIN_FILENO) != 0;
  facts.output_is_terminal = isatty(STDOUT_FILENO) != 0;
  winsize size{};
  if (facts.output_is_terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    facts.columns = size.ws_col;
    facts.rows = size.ws_row;
  }
  const char* term = std::getenv("TERM");
  facts.term = term == nullptr ? std::string_view{} : std::string_view{term};
  return facts;
}

ColourDepth ColourDepthFor(std::string_view term) {
  const bool video_terminal = term.starts_with("vt") && term.size() > 2 && term[2] >= '0' &&
                              term[2] <= '9';  // vt100, vt220, ...
  if (term.ends_with("-m") || term.find("mono") != std::string_view::npos || video_terminal) {
    return ColourDepth::kMonochrome;
  }
  constexpr std::array<std::string_view, 11> kSixteenColourFamilies = {
      "xterm", "tmux", "screen", "rxvt", "konsole", "gnome", "vte", "alacritty", "kitty",
      "foot", "putty"};
  for (std::string_view family : kSixteenColourFamilies) {
    if (term.starts_with(family)) return ColourDepth::kSixteen;
  }
  if (term.find("256color") != std::string_view::npos) return ColourDepth::kSixteen;
  if (term.find("color") != std::string_view::npos || term.starts_with("linux") ||
      term.starts_with("ansi") || term.starts_with("cygwin")) {
    return ColourDepth::kEight;
  }
  return ColourDepth::kMonochrome;
}

}  // namespace dorva::console
