#include "doc/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vel {
namespace {

// Every task runs exactly once, whatever the pool's size, and wait returns
// only after the last one: each writes its own slot, read after the wait.
TEST(WorkerPool, RunsEveryTaskOnceBeforeWaitReturns) {
    for (unsigned threads : {1u, 2u, 8u}) {
        WorkerPool pool(threads);
        constexpr int kTasks = 20000;
        std::vector<int> slots(kTasks, 0);
        WorkerPool::Group group;
        for (int i = 0; i < kTasks; ++i) pool.submit(group, [&slots, i] { slots[i] += i + 1; });
        pool.wait(group);
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(slots[i], i + 1) << threads << " threads, task " << i;
        EXPECT_FALSE(group.failed());
        EXPECT_LT(pool.startedWorkers(), threads == 1 ? 1u : threads);
    }
}

// One thread is the caller alone: no worker starts and each task has run
// when submit returns.
TEST(WorkerPool, OneThreadRunsTasksOnTheCaller) {
    WorkerPool pool(1);
    WorkerPool::Group group;
    std::thread::id ranOn;
    bool done = false;
    pool.submit(group, [&] {
        ranOn = std::this_thread::get_id();
        done = true;
    });
    EXPECT_TRUE(done);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(pool.startedWorkers(), 0u);
    pool.wait(group);
}

// Groups are waited for apart: a slow task of one does not hold up the
// other, and the queue's bound makes the caller run tasks itself.
TEST(WorkerPool, WaitsForOneGroupAndBoundsItsQueue) {
    WorkerPool pool(2);
    WorkerPool::Group slow;
    WorkerPool::Group fast;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    pool.submit(slow, [&] {
        started = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The worker has the slow task before the fast ones come.
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<int> ran{0};
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> onCaller{0};
    for (int i = 0; i < 100; ++i) {
        pool.submit(fast, [&] {
            ++ran;
            if (std::this_thread::get_id() == caller) ++onCaller;
        });
    }
    pool.wait(fast);
    EXPECT_EQ(ran, 100);
    // With the only worker busy, all the fast tasks ran on the caller.
    EXPECT_EQ(onCaller, 100);
    release = true;
    pool.wait(slow);
    EXPECT_LE(pool.startedWorkers(), 1u);
}

// A task that throws marks its group failed; the others still run and the
// pool goes on working.
TEST(WorkerPool, ATaskThatThrowsFailsItsGroupOnly) {
    WorkerPool pool(4);
    WorkerPool::Group bad;
    WorkerPool::Group good;
    std::atomic<int> ran{0};
    for (int i = 0; i < 64; ++i) {
        pool.submit(bad, [&, i] {
            ++ran;
            if (i == 17) throw std::runtime_error("task failed");
        });
        pool.submit(good, [&] { ++ran; });
    }
    pool.wait(bad);
    pool.wait(good);
    EXPECT_TRUE(bad.failed());
    EXPECT_FALSE(good.failed());
    EXPECT_EQ(ran, 128);
}

// Destruction runs what is still queued and joins the workers.
TEST(WorkerPool, ShutdownRunsQueuedTasksAndJoins) {
    std::atomic<int> ran{0};
    WorkerPool::Group group;
    {
        WorkerPool pool(4);
        for (int i = 0; i < 12; ++i) {
            pool.submit(group, [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++ran;
            });
        }
        EXPECT_GE(pool.startedWorkers(), 1u);
    }
    EXPECT_EQ(ran, 12);
}

// Workers asked for ahead start without tasks, each made by the one before,
// never more than the pool holds besides the caller; tasks then run on them.
TEST(WorkerPool, StartsWorkersAheadUpToItsSize) {
    WorkerPool pool(4);
    pool.startWorkers(100);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pool.startedWorkers() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(pool.startedWorkers(), 3u);
    std::atomic<int> ran{0};
    WorkerPool::Group group;
    for (int i = 0; i < 50; ++i) pool.submit(group, [&] { ++ran; });
    pool.wait(group);
    EXPECT_EQ(ran, 50);
    EXPECT_EQ(pool.startedWorkers(), 3u);
    WorkerPool alone(1);
    alone.startWorkers(8);
    EXPECT_EQ(alone.startedWorkers(), 0u);
}

TEST(WorkerPool, SizeIsClampedAndTheDefaultIsUsable) {
    EXPECT_EQ(WorkerPool(0).size(), 1u);
    EXPECT_EQ(WorkerPool(100000).size(), WorkerPool::kMaxThreads);
    const unsigned available = WorkerPool::availableThreads();
    EXPECT_GE(available, 1u);
    EXPECT_LE(available, WorkerPool::kMaxThreads);
}

}  // namespace
}  // namespace vel
