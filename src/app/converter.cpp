#include "app/converter.h"

#include <unistd.h>

#include <cstdio>

#include "app/converter_steps.h"
#include "app/dry_run.h"
#include "app/run_sequence.h"
#include "db/engine.h"
#include "platform/base/run_stop.h"
#include "platform/clock/clock.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/posix_file_system.h"
#include "platform/files/run_lock.h"
#include "ui/console_session.h"
#include "ui/dialogs.h"
#include "ui/screen.h"

namespace dorva::app {

namespace {

// For unattended runs: every question is answered "Yes Please." and every notice closed,
// and the keyboard is never read.
class AnswerYes final : public console::Keyboard {
 public:
  console::Key ReadKey() override { return console::Answer(1); }
};

}  // namespace

int RunDorvaConvert(const ConvertOptions& options,
                    MessageText::ReserveBlocks reserve_text_blocks) {
  ui::Screen screen;
  ui::ConsoleSession session(screen);
  screen.InitScreen();
  AnswerYes answer_yes;
  console::Keyboard& keyboard = options.answer_yes ? answer_yes : session.keyboard();
  ui::Console console{screen, keyboard, session.speaker()};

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
  if (options.check_only) {
    const int status = RunDryRun(files, screen, *text);
    session.Restore();
    return status;
  }
  FlockRunLock lock;
  BackupPlan backup;
  if (!options.backup_directory.empty()) backup = {&disk, options.backup_directory};
  ConverterSteps steps(files, console, engine, *text, lock, backup);
  return RunConverter(screen, steps, [&session] { session.Restore(); });
}

}  // namespace dorva::app
