/*
 * Runs jobs on a thread pool of its own. Each function is wrapped in a Job, which the pool deletes
 * after running it; under the thread sanitizer, a release in startWorker pairs with an acquire in
 * run on the Job's address.
 */
#include "common/workers.h"

#include <QRunnable>
#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#define KORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVANE_TSAN 1
#endif
#endif

#ifdef KORVANE_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace {

class Job : public QRunnable {
public:
    explicit Job(std::function<void()> job) : m_job(std::move(job)) {}
    void run() override {
#ifdef KORVANE_TSAN
        __tsan_acquire(this);
#endif
        m_job();
    }

private:
    std::function<void()> m_job;
};

// Sized to the cores, like Qt's own pool, which stays free for Qt.
QThreadPool& pool() {
    // Made on first use; its destructor waits for jobs still running.
    static QThreadPool workers;
    return workers;
}

} // namespace

void startWorker(std::function<void()> job, int priority) {
    auto* runnable = new Job(std::move(job));
#ifdef KORVANE_TSAN
    // Must precede start, after which the job may already be deleted.
    __tsan_release(runnable);
#endif
    pool().start(runnable, priority);
}

int workerCount() {
    return pool().maxThreadCount();
}

bool waitForWorkers(int msecs) {
    return pool().waitForDone(msecs);
}
