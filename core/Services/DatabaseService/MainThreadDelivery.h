#pragma once

#include <functional>

namespace quarn {

// Runs a task on the main thread. Case data hands every main-thread step to this
// one function; the application sets the executor (posting through its event
// loop), tests set one that queues tasks they drain.
using MainThreadExecutor = std::function<void(std::function<void()>)>;

void setMainThreadExecutor(MainThreadExecutor executor);
// Without an executor the task is dropped and the drop is logged.
void deliverOnMainThread(std::function<void()> task);

} // namespace quarn
