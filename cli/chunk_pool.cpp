#include "cli/chunk_pool.h"

#include <sys/mman.h>

#include <new>

namespace gbbig::cli {
namespace {

constexpr std::size_t kLargePage = 2 << 20;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

ChunkPool::Bytes ChunkPool::NewBytes(std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(kPage, RoundUp(n, kPage)));
  if (!p) throw std::bad_alloc();
  return Bytes(p);
}

// A large pool is mapped, taken by the system page by page as the buffers are used, in large
// pages where it offers them (fewer faults, fewer TLB misses).  One smaller than a large page
// comes from the heap: a large page would be cleared whole at the first touch, and mapping and
// unmapping for every small file of a run that converts many side by side makes every thread
// of it wait for the others' TLBs.  Where the memory cannot be had, half as many buffers are
// tried, down to one.
ChunkPool::ChunkPool(std::size_t count, std::size_t bytes, std::size_t room)
    : bytes_(RoundUp(bytes, kPage)), room_(room) {
  for (std::size_t n = count < 1 ? 1 : count; n > 0 && count_ == 0; n /= 2) {
    const std::size_t all = n * bytes_;
    if (all < kLargePage) {
      if (auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(kPage, all))) {
        heap_.reset(p);
        base_ = start_ = p;
        count_ = n;
      }
      continue;
    }
    void* p = mmap(nullptr, all + kLargePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) continue;
    mapped_ = all + kLargePage;
    base_ = static_cast<std::uint8_t*>(p);
    const auto at = reinterpret_cast<std::uintptr_t>(base_);
    start_ = base_ + ((kLargePage - at % kLargePage) % kLargePage);
    madvise(start_, all, MADV_HUGEPAGE);
    count_ = n;
  }
  if (count_ == 0) throw std::bad_alloc();
  free_.reserve(count_);  // so that giving a buffer back needs no memory
}

ChunkPool::~ChunkPool() {
  if (mapped_ != 0) munmap(base_, mapped_);
}

ChunkPool::Buffer ChunkPool::Take() {
  std::unique_lock lock(mutex_);
  if (free_.empty() && slots_.size() < count_) {
    // Made only while every other is out, so that the first ones are used over and over.
    Slot slot{start_ + slots_.size() * bytes_, nullptr};
    if (room_ != 0) {
      owned_.reserve(owned_.size() + 1);
      owned_.push_back(NewBytes(room_));
      slot.room = owned_.back().get();
    }
    slots_.push_back(slot);
    free_.push_back(&slots_.back());
  }
  freed_.wait(lock, [this] { return !free_.empty(); });
  Slot* slot = free_.back();
  free_.pop_back();
  return Buffer(this, slot);
}

ChunkPool::Spare ChunkPool::TakeSpare() {
  std::lock_guard lock(mutex_);
  if (spares_.empty()) {
    // Everything that can fail comes before the spare is counted, and giving it back later
    // needs no memory.
    owned_.reserve(owned_.size() + 1);
    spares_.reserve(spareCount_ + 1);
    Bytes bytes = NewBytes(bytes_);
    slots_.push_back({bytes.get(), nullptr});
    owned_.push_back(std::move(bytes));
    spares_.push_back(&slots_.back());
    ++spareCount_;
  }
  Slot* slot = spares_.back();
  spares_.pop_back();
  return Spare(this, slot);
}

void ChunkPool::GiveBack(Slot* slot, bool spare) {
  std::lock_guard lock(mutex_);
  if (spare) {
    spares_.push_back(slot);
    return;
  }
  free_.push_back(slot);
  freed_.notify_one();
}

}  // namespace gbbig::cli
