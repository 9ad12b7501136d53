// dorva-convert: upgrades the reader's databases in the current directory from the DORVA-95
// layout to DORVA-96. The modules start in a fixed order; every end of the run goes through
// the one exit path in RunConverter.
#include <unistd.h>

#include <cstdio>

#include "app/converter_steps.h"
#include "app/run_sequence.h"
#include "db/engine.h"
#include "platform/base/run_stop.h"
#include "platform/clock/clock.h"
#include "platform/console/console_session.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/posix_file_system.h"
#include "text/message_text.h"
#include "ui/dialogs.h"
#include "ui/screen.h"

int main() {
  using namespace dorva;
  ui::Screen screen;
  console::ConsoleSession session(screen);
  screen.InitScreen();
  ui::Console console{screen, session.keyboard(), session.speaker()};

  PosixFileSystem disk;
  DosFileSystem files(disk, environ);
  SystemClock clock;
  app::ScreenConsolePort engine_console(console);
  db::Engine engine(files, clock, engine_console);

  const auto text = MessageText::Create();
  if (!text) {
    session.Restore();
    std::fputs("Runtime error 203: not enough memory for the text buffers\n", stderr);
    return kExitNoMemory;
  }
  app::ConverterSteps steps(files, console, engine, *text);
  return app::RunConverter(screen, steps, [&session] { session.Restore(); });
}
