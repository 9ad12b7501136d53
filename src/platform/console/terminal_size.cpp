#include "platform/console/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace dorva::console {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

int TerminalColumns(int fd) {
  winsize size{};
  if (!IsTerminal(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace dorva::console
