#include "platform/console/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "platform/base/run_stop.h"
#include "platform/console/terminal_keyboard.h"
#include "platform/console/terminal_restore.h"

namespace dorva::console {
namespace {

int StatusAfterOneSignal(int signal_number) {
  InstallStopSignals();
  if (PendingStopSignal() != 0) return -1;
  raise(signal_number);
  if (PendingStopSignal() != signal_number) return -2;
  try {
    StopIfSignalled();
  } catch (const RunStop& stop) {
    return stop.status;
  }
  return -3;
}

TEST(StopSignalsDeathTest, OneSignalIsNotedAndStopsTheRunWith128PlusItsNumber) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(_exit(StatusAfterOneSignal(signal_number)),
                testing::ExitedWithCode(128 + signal_number), "")
        << signal_number;
  }
}

// Runs `end` in a child whose terminal is a pseudo-terminal in raw mode, and answers how the
// child died, with the terminal's modes and output afterwards.
struct AbruptEnd {
  int signal_number = 0;
  bool modes_restored = false;
  std::string output;
};

template <typename End>
AbruptEnd EndAbruptly(End end) {
  AbruptEnd result;
  int controller = -1, terminal = -1;
  EXPECT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  termios before{};
  tcgetattr(terminal, &before);
  const pid_t child = fork();
  if (child == 0) {
    dup2(terminal, STDOUT_FILENO);
    dup2(terminal, STDERR_FILENO);
    InstallStopSignals();
    SetEmergencyResetSequence("RESET");
    TerminalKeyboard keyboard(terminal, nullptr);
    end();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  result.signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  termios after{};
  tcgetattr(terminal, &after);
  result.modes_restored = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag;
  pollfd output{controller, POLLIN, 0};
  while (poll(&output, 1, 200) == 1) {
    char bytes[256];
    const ssize_t count = read(controller, bytes, sizeof bytes);
    if (count <= 0) break;
    result.output.append(bytes, static_cast<std::size_t>(count));
  }
  close(terminal);
  close(controller);
  return result;
}

TEST(StopSignals, ASecondSignalPutsTheTerminalBackAndEndsTheProcess) {
  const AbruptEnd end = EndAbruptly([] {
    raise(SIGINT);
    raise(SIGTERM);
  });
  EXPECT_EQ(end.signal_number, SIGTERM);
  EXPECT_TRUE(end.modes_restored);
  EXPECT_EQ(end.output, "RESET");
}

TEST(StopSignals, TerminatePutsTheTerminalBackToo) {
  const AbruptEnd end = EndAbruptly([] { std::terminate(); });
  EXPECT_EQ(end.signal_number, SIGABRT);
  EXPECT_TRUE(end.modes_restored);
  EXPECT_TRUE(end.output.starts_with("RESET")) << end.output;
}

}  // namespace
}  // namespace dorva::console
