#include "app/converter.h"

#include <unistd.h>

#include <cstdio>

#include "app/converter_steps.h"
#include "app/run_sequence.h"
#include "db/engine.h"
#include "platform/base/run_stop.h"
#include "platform/clock/clock.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/posix_file_system.h"
#include "ui/console_session.h"
#include "ui/dialogs.h"
#include "ui/screen.h"

namespace dorva::app {

int RunDorvaConvert(const ConvertOptions& /*options*/,
                    MessageText::ReserveBlocks reserve_text_blocks) {
  ui::Screen screen;
  ui::ConsoleSession session(screen);
  screen.InitScreen();
  ui::Console console{screen, session.keyboard(), session.speaker()};

  PosixFileSystem disk;
  DosFileSystem files(disk, environ);
  SystemClock clock;
  ScreenConsolePort engine_console(console);
  db::Engine engine(files, clock, engine_console);

  const auto text = MessageText::Create(reserve_text_blocks);
  if (!text) {
    session.Restore();
    std::fputs("Runtime error 203: not enough memory for the text buffers\n", stderr);
    return kExitNoMemory;
  }
  ConverterSteps steps(files, console, engine, *text);
  return RunConverter(screen, steps, [&session] { session.Restore(); });
}

}  // namespace dorva::app
