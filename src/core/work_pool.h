// Tasks run on a few threads and their results taken back in the order the
// tasks were added, as an encoder writes its frames: the caller does the
// cheap work that must go in order, adds each expensive task, and takes the
// oldest result whenever the pool is full, so that at most `inFlight` tasks
// and results are held at any time however long the work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace kinetor {

// A few tasks queued for each thread keep every thread busy while the
// caller writes out the oldest result.
inline constexpr std::size_t kTasksPerThread = 4;

template <typename Result>
class WorkPool {
 public:
  using Task = std::function<Result()>;

  // With one thread there is none: take() runs each task on the caller's
  // thread, the order of a plain loop. A task may use whatever outlives the
  // pool; the pool's end waits for the tasks running, and drops the others.
  // Threads the system will not start (short of memory or of processes)
  // are done without: the work is the same on fewer, or on none.
  explicit WorkPool(int threads, std::size_t perThread = kTasksPerThread)
      : slots_(threads > 1 ? static_cast<std::size_t>(threads) * perThread : 1) {
    if (threads > 1) workers_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; threads > 1 && i < threads; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }
  ~WorkPool() { stop(); }
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  bool full() const { return added_ - taken_ == slots_.size(); }
  bool empty() const { return added_ == taken_; }

  // Only when not full.
  void add(Task task) {
    Slot& slot = slots_[added_ % slots_.size()];
    {
      std::lock_guard lock(mutex_);
      slot = Slot{};
      slot.task = std::move(task);
      ++added_;
    }
    queued_.notify_one();
  }

  // The oldest task's result, waiting for it; what the task threw is thrown
  // here. Only when not empty.
  Result take() {
    Slot& slot = slots_[taken_ % slots_.size()];
    if (workers_.empty()) {
      ++taken_;
      Task task = std::move(slot.task);
      return task();
    }
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return slot.done; });
    ++taken_;
    if (slot.error) std::rethrow_exception(slot.error);
    Result result = std::move(*slot.result);
    slot.result.reset();
    return result;
  }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  struct Slot {
    Task task;
    std::optional<Result> result;
    std::exception_ptr error;
    bool done = false;
  };

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      queued_.wait(lock, [&] { return stopping_ || started_ < added_; });
      if (stopping_) return;
      Slot& slot = slots_[started_++ % slots_.size()];
      Task task = std::move(slot.task);
      lock.unlock();
      std::optional<Result> result;
      std::exception_ptr error;
      try {
        result.emplace(task());
      } catch (...) {
        error = std::current_exception();
      }
      task = nullptr;
      lock.lock();
      slot.result = std::move(result);
      slot.error = error;
      slot.done = true;
      finished_.notify_all();
    }
  }

  std::vector<Slot> slots_;  // task n in slot n % size
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::size_t added_ = 0;    // written by the caller under the lock
  std::size_t taken_ = 0;    // the caller's alone
  std::size_t started_ = 0;  // under the lock
  bool stopping_ = false;
};

}  // namespace kinetor
