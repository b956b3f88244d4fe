#include "core/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kinetor {
namespace {

using namespace std::chrono_literals;

// Tasks that finish out of order (a later one sooner) come back in the
// order they were added, and never more than the pool holds are pending.
TEST(WorkPool, ResultsComeBackInOrderWhateverTheThreads) {
  constexpr int kTasks = 200;
  for (const int threads : {1, 2, 3, 8}) {
    WorkPool<int> pool(threads, 2);
    std::atomic<int> pending{0};
    int highest = 0;
    std::vector<int> taken;
    const auto takeOne = [&] {
      taken.push_back(pool.take());
      --pending;
    };
    for (int n = 0; n < kTasks; ++n) {
      if (pool.full()) takeOne();
      highest = std::max(highest, ++pending);
      pool.add([n] {
        std::this_thread::sleep_for(std::chrono::microseconds((kTasks - n) % 7 * 100));
        return n * n;
      });
    }
    while (!pool.empty()) takeOne();
    ASSERT_EQ(taken.size(), std::size_t{kTasks}) << threads;
    for (int n = 0; n < kTasks; ++n) ASSERT_EQ(taken[n], n * n) << threads << " threads, task " << n;
    EXPECT_LE(highest, threads > 1 ? threads * 2 : 1) << threads;
  }
}

// Four threads run four tasks at once: each waits until all four have
// started, which a pool running them one after another never reaches.
TEST(WorkPool, RunsTasksAtTheSameTime) {
  constexpr int kThreads = 4;
  WorkPool<bool> pool(kThreads, 1);
  std::mutex mutex;
  std::condition_variable arrived;
  int running = 0;
  for (int n = 0; n < kThreads; ++n) {
    pool.add([&] {
      std::unique_lock lock(mutex);
      ++running;
      arrived.notify_all();
      return arrived.wait_for(lock, 10s, [&] { return running == kThreads; });
    });
  }
  for (int n = 0; n < kThreads; ++n) EXPECT_TRUE(pool.take()) << "task " << n << " never saw the others running";
}

// With one thread none is made: the task runs when its result is taken.
TEST(WorkPool, OneThreadRunsTasksInTheCallersThreadAtTake) {
  WorkPool<std::thread::id> pool(1);
  bool ran = false;
  pool.add([&] {
    ran = true;
    return std::this_thread::get_id();
  });
  EXPECT_TRUE(pool.full());
  EXPECT_FALSE(ran);
  EXPECT_EQ(pool.take(), std::this_thread::get_id());
}

// What a task throws comes out of its own take, and the others' results
// stay whole.
TEST(WorkPool, ATasksExceptionIsThrownWhereItsResultIsTaken) {
  for (const int threads : {1, 3}) {
    WorkPool<int> pool(threads);
    std::vector<int> results;
    int thrown = 0;
    for (int n = 0; n < 6; ++n) {
      if (pool.full()) {
        try {
          results.push_back(pool.take());
        } catch (const std::runtime_error&) {
          ++thrown;
          results.push_back(-1);
        }
      }
      pool.add([n]() -> int {
        if (n == 3) throw std::runtime_error("task 3");
        return n;
      });
    }
    while (!pool.empty()) {
      try {
        results.push_back(pool.take());
      } catch (const std::runtime_error&) {
        ++thrown;
        results.push_back(-1);
      }
    }
    EXPECT_EQ(thrown, 1) << threads;
    EXPECT_EQ(results, (std::vector<int>{0, 1, 2, -1, 4, 5})) << threads;
  }
}

// A pool given up part-way (an error, an interrupt) ends without running
// what no thread had started.
TEST(WorkPool, EndsWithoutRunningTheRest) {
  std::atomic<int> ran{0};
  {
    WorkPool<int> pool(2, 8);
    while (!pool.full()) {
      pool.add([&] {
        std::this_thread::sleep_for(20ms);
        return ++ran;
      });
    }
  }
  EXPECT_LT(ran.load(), 16);
}

}  // namespace
}  // namespace kinetor
