#include "platform/console/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/base/run_stop.h"
#include "platform/console/terminal_keyboard.h"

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

TEST(StopSignals, ASecondSignalPutsTheTerminalBackAndEndsTheProcess) {
  int controller = -1, terminal = -1;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(terminal, &before), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(terminal, STDOUT_FILENO);
    InstallStopSignals();
    SetEmergencyResetSequence("RESET");
    TerminalKeyboard keyboard(terminal, nullptr);
    raise(SIGINT);
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);

  termios after{};
  tcgetattr(terminal, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  pollfd output{controller, POLLIN, 0};
  ASSERT_EQ(poll(&output, 1, 2000), 1);
  char bytes[64];
  const ssize_t count = read(controller, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, count > 0 ? static_cast<std::size_t>(count) : 0), "RESET");
  close(terminal);
  close(controller);
}

}  // namespace
}  // namespace dorva::console
