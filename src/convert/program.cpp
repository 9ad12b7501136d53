#include "convert/program.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "convert/installation_steps.h"
#include "convert/dry_run.h"
#include "convert/run_log.h"
#include "convert/run.h"
#include "db/engine.h"
#include "platform/base/run_stop.h"
#include "platform/clock/clock.h"
#include "platform/console/charset.h"
#include "platform/console/fd_output.h"
#include "platform/console/worker_threads.h"
#include "platform/files/append_file.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/posix_file_system.h"
#include "ui/console_session.h"
#include "ui/dialogs.h"
#include "ui/screen.h"

namespace dorva::convert {

namespace {

// For unattended runs: every question is answered "Yes Please." and every notice closed,
// and the keyboard is never read.
class AnswerYes final : public console::Keyboard {
 public:
  console::Key ReadKey() override { return console::Answer(1); }
};

}  // namespace

int WriteToStandardOutput(std::string_view text) {
  const int error = console::WriteAll(STDOUT_FILENO, text);
  if (error == 0) return kExitCompleted;
  std::fprintf(stderr, "dorva-convert: standard output could not be written: %s\n",
               SystemReason(error).c_str());
  return kExitFileError;
}

int RunDorvaConvert(const ConvertOptions& options, MessageText::ReserveBlocks reserve_text_blocks) {
  PosixFileSystem disk;
  // The log is opened before anything else, so a log that cannot be kept stops the run
  // before it has touched a file.
  std::optional<AppendFile> log_file;
  if (!options.log_file.empty()) {
    Result<AppendFile> opened = AppendFile::Open(disk, options.log_file);
    if (!opened.ok()) {
      const int error = opened.status().os_error();
      const std::string why = error == EEXIST
                                  ? "not writing through a symbolic link that points nowhere"
                                  : SystemReason(error);
      std::fprintf(stderr, "dorva-convert: cannot open the log '%s': %s\n",
                   options.log_file.c_str(), why.c_str());
      return kExitStopped;
    }
    log_file.emplace(std::move(*opened));
  }
  ui::Screen screen;
  // The command line has made sure iconv knows a set it names.
  const console::Charset charset = options.charset.empty()
                                       ? console::Charset::OfLocale()
                                       : *console::Charset::Named(options.charset);
  ui::ConsoleSession session(screen, charset);
  screen.InitScreen();
  std::optional<RunLog> log;
  if (log_file) log.emplace(screen, *log_file, LocalTimeStamp);
  AnswerYes answer_yes;
  console::Keyboard& keyboard = options.answer_yes ? answer_yes : session.keyboard();
  ui::Console console{screen, keyboard, session.speaker()};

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
  int status = kExitCompleted;
  if (options.check_only) {
    status = RunDryRun(files, screen, *text);
    session.Restore();
  } else {
    BackupPlan backup;
    if (!options.backup_directory.empty()) backup = {&disk, options.backup_directory};
    CopyJobs jobs;
    jobs.threads =
        options.jobs > 0 ? options.jobs : std::min(console::UsableProcessors(), kMaxJobs);
    ConverterSteps steps(files, console, engine, *text, backup, jobs);
    status = RunConverter(screen, steps, [&session] { session.Restore(); });
  }
  // A screen or log that was not written fails the run, with the system's reason, once the
  // run has done what it would.
  const bool may_fail = status == kExitCompleted || status == kExitStopped;
  session.Restore();
  if (const int error = session.output_error(); error != 0) {
    std::fprintf(stderr, "dorva-convert: standard output could not be written: %s\n",
                 SystemReason(error).c_str());
    if (may_fail) status = kExitFileError;
  }
  if (log) {
    log->End(status);
    if (!log->status().ok()) {
      std::fprintf(stderr, "dorva-convert: the log '%s' could not be written: %s\n",
                   options.log_file.c_str(), SystemReason(log->status().os_error()).c_str());
      if (may_fail) status = kExitFileError;
    }
  }
  return status;
}

}  // namespace dorva::convert
