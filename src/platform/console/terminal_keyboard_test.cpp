#include "platform/console/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "platform/base/run_stop.h"
#include "platform/console/stop_signals.h"

namespace dorva::console {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close(read_end);
    CloseWriter();
  }
  void Write(std::string_view bytes) const {
    EXPECT_EQ(write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
};

TEST(TerminalKeyboard, ReadsKeysFromAPipeAndEscForEverAtTheEnd) {
  Pipe input;
  int waits = 0;
  TerminalKeyboard keyboard(input.read_end, [&] { ++waits; });
  EXPECT_FALSE(keyboard.raw());
  input.Write("\x1b[B\x1b[6;5~y\r");
  EXPECT_EQ(keyboard.ReadKey(), Scan(80));
  EXPECT_EQ(keyboard.ReadKey(), Scan(118));
  EXPECT_EQ(keyboard.ReadKey(), Character('y'));
  EXPECT_EQ(keyboard.ReadKey(), Character(13));
  EXPECT_EQ(waits, 1);  // the output is flushed once, before the first blocking read
  input.Write("\x1b");  // a lone Esc still waiting for its sequence when the input ends
  input.CloseWriter();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keyboard.ReadKey(), Character(27));
}

TEST(TerminalKeyboard, ALoneEscIsAKeyOnceTheShortWaitIsOver) {
  Pipe input;
  TerminalKeyboard keyboard(input.read_end, nullptr);
  input.Write("\x1b");
  EXPECT_EQ(keyboard.ReadKey(), Character(27));
  input.Write("\r");
  EXPECT_EQ(keyboard.ReadKey(), Character(13));
}

TEST(TerminalKeyboard, PutsATerminalInRawModeAndBackOnRestore) {
  int controller = -1, terminal = -1;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(terminal, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    TerminalKeyboard keyboard(terminal, nullptr);
    EXPECT_TRUE(keyboard.raw());
    termios raw{};
    tcgetattr(terminal, &raw);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
    EXPECT_TRUE(raw.c_lflag & ISIG);  // Ctrl+C still stops the run, and Ctrl+Z suspends it
    EXPECT_EQ(raw.c_cc[VINTR], before.c_cc[VINTR]);
    EXPECT_EQ(raw.c_cc[VSUSP], before.c_cc[VSUSP]);
    EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    ASSERT_EQ(write(controller, "\x1b[A\r", 4), 4);
    EXPECT_EQ(keyboard.ReadKey(), Scan(72));
    EXPECT_EQ(keyboard.ReadKey(), Character(13));
    keyboard.Restore();
    keyboard.Restore();
  }
  termios after{};
  tcgetattr(terminal, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VSUSP], before.c_cc[VSUSP]);
  close(terminal);
  close(controller);
}

TEST(TerminalKeyboardDeathTest, AStopSignalDuringTheWaitEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallStopSignals();
        Pipe input;
        TerminalKeyboard keyboard(input.read_end, nullptr);
        std::thread sender([reader = pthread_self()] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          pthread_kill(reader, SIGTERM);
        });
        try {
          keyboard.ReadKey();
        } catch (const RunStop& stop) {
          sender.join();
          _exit(stop.status);
        }
        _exit(0);
      },
      testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EXIT(
      {
        InstallStopSignals();
        Pipe input;
        input.Write("\r\r");
        TerminalKeyboard keyboard(input.read_end, nullptr);
        raise(SIGHUP);  // noted while keys wait in the input
        try {
          keyboard.ReadKey();
        } catch (const RunStop& stop) {
          _exit(stop.status);
        }
        _exit(0);
      },
      testing::ExitedWithCode(128 + SIGHUP), "");
}

}  // namespace
}  // namespace dorva::console
