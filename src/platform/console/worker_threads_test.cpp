#include "platform/console/worker_threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <iterator>
#include <thread>
#include <vector>

namespace dorva::console {
namespace {

bool Blocked(int signal_number) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal_number) == 1;
}

TEST(StartWorkerThread, TheWorkerTakesNoStopOrTerminalSignalAndTheStarterKeepsItsMask) {
  constexpr int kKept[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
  for (int signal_number : kKept) ASSERT_FALSE(Blocked(signal_number)) << signal_number;
  std::vector<int> blocked;
  bool pipe_blocked = true;
  std::thread worker = StartWorkerThread([&] {
    for (int signal_number : kKept) {
      if (Blocked(signal_number)) blocked.push_back(signal_number);
    }
    pipe_blocked = Blocked(SIGPIPE);
  });
  worker.join();
  EXPECT_EQ(blocked, std::vector<int>(std::begin(kKept), std::end(kKept)));
  EXPECT_FALSE(pipe_blocked);
  for (int signal_number : kKept) EXPECT_FALSE(Blocked(signal_number)) << signal_number;
}

TEST(UsableProcessors, CountsTheProcessorsOfTheAffinityMask) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(UsableProcessors(), CPU_COUNT(&set));
}

}  // namespace
}  // namespace dorva::console
