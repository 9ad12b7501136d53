#include "platform/console/worker_threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>

namespace dorva::console {

std::thread StartWorkerThread(std::function<void()> work) {
  // A new thread takes the signal mask of the thread that starts it. The terminal's signals
  // are kept from it too: their handlers write to the terminal, which only the thread that
  // draws may do.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) {
    sigaddset(&stop_signals, signal_number);
  }
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);
  try {
    std::thread thread(std::move(work));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
}

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace dorva::console
