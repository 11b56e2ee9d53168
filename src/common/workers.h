#pragma once

#include <functional>

// Runs a job on the program's worker threads, more urgent ones first.
// Everything the caller did before handing the job over is seen by it, also
// by the thread sanitizer, which cannot look into Qt's own thread pool.
// The workers are the program's own, never Qt's global pool: Qt splits smooth
// scaling and format conversion on the user-interface thread over that pool
// and waits for it, so a long decode there would hold up painting.
void startWorker(std::function<void()> job, int priority);

// How many jobs run at once.
int workerCount();

// Waits until no job is queued or running; false when msecs ran out first
// (a negative msecs waits for ever).
bool waitForWorkers(int msecs = -1);
