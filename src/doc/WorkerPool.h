#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vel {

// A fixed number of threads running small independent tasks. A pool of n
// threads counts the caller as one of them: it starts at most n - 1 workers,
// one at a time as tasks wait for a thread, and a pool of 1 runs every task
// on the caller at once, starting none. The queue is bounded: when it is
// full the caller runs the task itself, so producers never get far ahead.
// Tasks must not throw; one that does is caught (where exceptions exist) and
// marks its group failed. Destruction runs what is still queued and joins
// every worker.
class WorkerPool {
public:
    // Tasks whose end a caller waits for together. Must outlive its tasks:
    // wait for it before destroying it.
    class Group {
    public:
        Group() = default;
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;
        // A task of the group threw; read after wait.
        bool failed() const { return taskFailed; }

    private:
        friend class WorkerPool;
        std::size_t pending = 0;
        bool taskFailed = false;
    };

    // The largest pool the command line accepts.
    static constexpr unsigned kMaxThreads = 256;
    // Queued tasks per thread before the caller runs them itself.
    static constexpr std::size_t kQueuedPerThread = 4;

    // threads is clamped to 1..kMaxThreads.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads the process may run on (its CPU affinity, else the
    // hardware's count), at least 1 and at most kMaxThreads.
    static unsigned availableThreads();

    // Threads counted, the caller included.
    unsigned size() const { return threads; }
    // Workers started so far.
    unsigned startedWorkers() const;

    // Starts workers until count of them are there (at most size() - 1),
    // each made by the one before, not by the caller: for work that will
    // soon need them, so that they are ready when it comes.
    void startWorkers(unsigned count);

    // Queues task for group, or runs it now on the caller when the pool has
    // one thread or the queue is full.
    void submit(Group& group, std::function<void()> task);
    // Returns once every task of group has run; the caller runs queued tasks
    // (of any group) meanwhile.
    void wait(Group& group);

private:
    struct Task {
        Group* group;
        std::function<void()> run;
    };

    static bool runGuarded(const std::function<void()>& task);
    void workerLoop();
    // Whether tasks wait while no worker is idle and another may start; the lock held.
    bool fallenBehind() const;
    // Whether the workers asked for ahead are not all started; the lock held.
    bool chainGoesOn() const;
    // Starts the next worker with the lock let go; the lock held on entry and return.
    void startWorker(std::unique_lock<std::mutex>& lock);
    // Called with the lock held.
    void finished(Group& group, bool ok);
    // Takes the task at the front of the queue and runs it with the lock let go.
    void runFront(std::unique_lock<std::mutex>& lock);

    const unsigned threads;
    mutable std::mutex mutex;
    std::condition_variable taskReady;  // a task was queued, or the pool stops
    std::condition_variable taskDone;   // a group's pending count fell to 0
    std::deque<Task> queue;
    std::vector<std::thread> workers;  // one slot per possible worker, filled in start order
    unsigned launched = 0;             // slots taken: startedWorkers
    unsigned wantedWorkers = 0;        // started in any case: startWorkers
    bool chaining = false;             // each new worker makes the next: startWorkers
    unsigned idleWorkers = 0;
    bool stopping = false;
};

}  // namespace vel
