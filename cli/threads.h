// How many threads gbbig converts on, and the budget of them that a run shares.
#pragma once

#include <atomic>

namespace gbbig::cli {

// GBBIG_THREADS where it is set to a number from 1 (at most 256), else the processors that
// this process may run on: the CPUs of its affinity mask, fewer where a cgroup's CPU quota
// (cpu.max) allows less time than that.  Every thread reads, converts and writes.
unsigned ThreadCount();

// The threads that may convert at once in a run, handed out one at a time and given back.
// What it guarantees: never more are out than it was made with, so that a batch's workers
// (each holding one while it runs) and the helpers that a large file's pipeline borrows
// (those that no worker holds) together stay within the count.  Taking never waits: a thread
// that cannot be had is simply not started.
class ThreadBudget {
 public:
  explicit ThreadBudget(unsigned threads) : free_(threads) {}
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  // One thread more, where one is free; false where all are out.
  bool TryTake() {
    unsigned n = free_.load(std::memory_order_relaxed);
    while (n > 0 && !free_.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
    }
    return n > 0;
  }
  void Give() { free_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<unsigned> free_;
};

}  // namespace gbbig::cli
