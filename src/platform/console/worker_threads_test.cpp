#include "platform/console/worker_threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <thread>

namespace dorva::console {
namespace {

bool Blocked(int signal_number) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal_number) == 1;
}

TEST(StartWorkerThread, TheWorkerTakesNoStopSignalAndTheStarterKeepsItsMask) {
  ASSERT_FALSE(Blocked(SIGINT));
  bool blocked[3] = {};
  bool pipe_blocked = true;
  std::thread worker = StartWorkerThread([&] {
    blocked[0] = Blocked(SIGINT);
    blocked[1] = Blocked(SIGTERM);
    blocked[2] = Blocked(SIGHUP);
    pipe_blocked = Blocked(SIGPIPE);
  });
  worker.join();
  EXPECT_TRUE(blocked[0] && blocked[1] && blocked[2]);
  EXPECT_FALSE(pipe_blocked);
  EXPECT_FALSE(Blocked(SIGINT) || Blocked(SIGTERM) || Blocked(SIGHUP));
}

TEST(UsableProcessors, CountsTheProcessorsOfTheAffinityMask) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(UsableProcessors(), CPU_COUNT(&set));
}

}  // namespace
}  // namespace dorva::console
