#include "platform/console/terminal_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/console/terminal_keyboard.h"
#include "platform/console/terminal_restore.h"

namespace dorva::console {
namespace {

struct Pty {
  int controller = -1;
  int terminal = -1;
  Pty() { EXPECT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(terminal);
    close(controller);
  }
  void Type(std::string_view bytes) const {
    EXPECT_EQ(write(controller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool Canonical() const {
    termios modes{};
    tcgetattr(terminal, &modes);
    return (modes.c_lflag & ICANON) != 0;
  }
  std::string Output() const {
    std::string output;
    pollfd ready{controller, POLLIN, 0};
    while (poll(&ready, 1, 200) == 1) {
      char bytes[256];
      const ssize_t count = read(controller, bytes, sizeof bytes);
      if (count <= 0) break;
      output.append(bytes, static_cast<std::size_t>(count));
    }
    return output;
  }
};

TEST(TerminalSignals, AContinueTakesUpTheRawModesAgainAndDropsTheKeysTypedBefore) {
  InstallTerminalSignals();
  Pty pty;
  termios cooked{};
  tcgetattr(pty.terminal, &cooked);
  TerminalKeyboard keyboard(pty.terminal, nullptr);
  ASSERT_FALSE(pty.Canonical());
  pty.Type("\x1b[B\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // in the terminal's queue
  tcsetattr(pty.terminal, TCSANOW, &cooked);  // as a shell leaves it
  const std::uint32_t before = ContinuedCount();
  raise(SIGCONT);
  EXPECT_EQ(ContinuedCount(), before + 1);
  EXPECT_FALSE(pty.Canonical());
  EXPECT_EQ(keyboard.ReadKey(), Resumed());
  pty.Type("x");
  EXPECT_EQ(keyboard.ReadKey(), Character('x'));
  keyboard.Restore();
  EXPECT_TRUE(pty.Canonical());
}

TEST(TerminalSignals, AResizeEndsTheWaitSoTheScreenIsDrawnAgain) {
  InstallTerminalSignals();
  DrainTerminalSignalWakeFd();  // what earlier tests left
  Pty pty;
  int waits = 0;
  TerminalKeyboard keyboard(pty.terminal, [&] { ++waits; });
  const std::uint32_t before = ResizedCount();
  std::thread resizer([&, reader = pthread_self()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(reader, SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.Type("y");
  });
  EXPECT_EQ(keyboard.ReadKey(), Character('y'));
  resizer.join();
  EXPECT_EQ(ResizedCount(), before + 1);
  EXPECT_EQ(waits, 2);  // once before the first wait, once after the resize
}

TEST(TerminalSignals, CtrlZPutsTheTerminalBackAndStopsUntilContinued) {
  Pty pty;
  termios cooked{};
  tcgetattr(pty.terminal, &cooked);
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, whose stop the parent sees
    dup2(pty.terminal, STDOUT_FILENO);
    InstallTerminalSignals();
    SetEmergencyResetSequence("RESET");
    TerminalKeyboard keyboard(pty.terminal, nullptr);
    raise(SIGTSTP);
    termios modes{};
    tcgetattr(pty.terminal, &modes);
    if ((modes.c_lflag & ICANON) != 0) _exit(2);
    _exit(keyboard.ReadKey() == Resumed() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  EXPECT_TRUE(pty.Canonical());  // the shell finds the terminal as it left it
  EXPECT_EQ(pty.Output(), "RESET");
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace dorva::console
