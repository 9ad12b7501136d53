// Threads for work behind the console's back. None of them ever takes a stop signal or one of
// the terminal's signals, so each reaches the thread that checks for it, draws the screen and
// waits at the keyboard.
#pragma once

#include <functional>
#include <thread>

namespace dorva::console {

// Starts `work` on a new thread with those signals blocked; throws std::system_error, as
// std::thread does, when no thread can be had.
std::thread StartWorkerThread(std::function<void()> work);

// The processors this process may run on; at least 1.
int UsableProcessors();

}  // namespace dorva::console
