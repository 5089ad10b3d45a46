#include "doc/WorkerPool.h"

#include <algorithm>
#include <sched.h>
#include <utility>

namespace vel {

WorkerPool::WorkerPool(unsigned threads) : threads(std::clamp(threads, 1u, kMaxThreads)), workers(this->threads - 1) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    taskReady.notify_all();
    // In start order: a worker's slot is filled by the caller or by a worker
    // started before it, which has done so once joined.
    for (std::thread& worker : workers) {
        if (worker.joinable()) worker.join();
    }
}

unsigned WorkerPool::availableThreads() {
    unsigned count = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
    if (count == 0) count = std::thread::hardware_concurrency();
    return std::clamp(count, 1u, kMaxThreads);
}

unsigned WorkerPool::startedWorkers() const {
    std::lock_guard<std::mutex> lock(mutex);
    return launched;
}

bool WorkerPool::fallenBehind() const {
    return idleWorkers == 0 && queue.size() > launched && launched + 1 < threads;
}

bool WorkerPool::chainGoesOn() const { return launched < wantedWorkers && launched + 1 < threads; }

void WorkerPool::startWorkers(unsigned count) {
    std::unique_lock<std::mutex> lock(mutex);
    wantedWorkers = std::max(wantedWorkers, std::min(count, threads - 1));
    if (!chaining && chainGoesOn()) {
        chaining = true;
        startWorker(lock);
    }
}

void WorkerPool::startWorker(std::unique_lock<std::mutex>& lock) {
    const unsigned slot = launched++;
    lock.unlock();
    bool started = true;
#if defined(__cpp_exceptions)
    try {
        workers[slot] = std::thread([this] { workerLoop(); });
    } catch (...) {
        started = false;
    }
#else
    workers[slot] = std::thread([this] { workerLoop(); });
#endif
    lock.lock();
    // Without a thread the pool goes on with those it has.
    if (!started) chaining = false;
}

bool WorkerPool::runGuarded(const std::function<void()>& task) {
#if defined(__cpp_exceptions)
    try {
        task();
    } catch (...) {
        return false;
    }
#else
    task();
#endif
    return true;
}

void WorkerPool::finished(Group& group, bool ok) {
    if (!ok) group.taskFailed = true;
    if (--group.pending == 0) taskDone.notify_all();
}

void WorkerPool::submit(Group& group, std::function<void()> task) {
    std::unique_lock<std::mutex> lock(mutex);
    ++group.pending;
    if (threads == 1 || queue.size() >= kQueuedPerThread * threads) {
        lock.unlock();
        const bool ok = runGuarded(task);
        lock.lock();
        finished(group, ok);
        return;
    }
    queue.push_back(Task{&group, std::move(task)});
    // Another worker only when those started fall behind: a producer that a
    // single worker keeps up with wakes no more. The thread is made with the
    // lock let go, so that the workers take and finish tasks meanwhile.
    if (fallenBehind()) startWorker(lock);
    const bool wake = idleWorkers > 0 && !queue.empty();
    lock.unlock();
    if (wake) taskReady.notify_one();
}

void WorkerPool::wait(Group& group) {
    std::unique_lock<std::mutex> lock(mutex);
    while (group.pending > 0) {
        if (queue.empty()) {
            taskDone.wait(lock);
            continue;
        }
        runFront(lock);
    }
}

void WorkerPool::runFront(std::unique_lock<std::mutex>& lock) {
    Task task = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    const bool ok = runGuarded(task.run);
    lock.lock();
    finished(*task.group, ok);
}

void WorkerPool::workerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    // Workers asked for ahead are made by one another, not by the caller.
    if (chaining) {
        if (!stopping && chainGoesOn()) {
            startWorker(lock);
        } else {
            chaining = false;
        }
    }
    for (;;) {
        ++idleWorkers;
        taskReady.wait(lock, [this] { return stopping || !queue.empty(); });
        --idleWorkers;
        // What is queued still runs when the pool stops.
        if (queue.empty()) return;
        runFront(lock);
    }
}

}  // namespace vel
