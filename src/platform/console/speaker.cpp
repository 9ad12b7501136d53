#include "platform/console/speaker.h"

#include <time.h>

#include "platform/console/fd_output.h"

namespace dorva::console {

void BellSpeaker::Beep() {
  WriteAll(fd_, "\a");  // a bell that does not sound loses nothing
  const timespec tone{0, 20'000'000};
  nanosleep(&tone, nullptr);
}

}  // namespace dorva::console
