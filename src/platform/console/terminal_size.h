// Whether a file descriptor is a terminal, and how many columns it shows.
#pragma once

namespace dorva::console {

bool IsTerminal(int fd);
// The terminal's width in columns; 0 when the descriptor is not a terminal or does not say.
int TerminalColumns(int fd);

}  // namespace dorva::console
