#pragma once

#include <functional>

// Runs a job on the program's worker threads, more urgent ones first.
// Everything the caller did before handing the job over is seen by it, also
// by the thread sanitizer, which cannot look into Qt's own thread pool.
void startWorker(std::function<void()> job, int priority);
