// The chunk buffers of one streaming pipeline, and who holds each of them.
//
// What it guarantees: a buffer is held by exactly one handle, a move-only value, and goes back
// to the pool when that handle is destroyed, and only then: there is no other way to give one
// back, nor to keep one past its handle.  At most Count() chunk buffers are out at a time (Take
// waits while all are); spares come on top of them, one made only while every other is out, so
// that there are never more than conversions that use them at the same time.  Every buffer
// starts on a page and holds the bytes the pool was made for, every chunk buffer beside it the
// room for its conversion.  The memory belongs to the pool and is freed with it: the pool
// outlives its handles.  A pool that cannot have the buffers it was asked for makes do with
// fewer, down to one; it fails (std::bad_alloc) only where not even one can be had.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace gbbig::cli {

class ChunkPool {
  struct FreeBytes {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  using Bytes = std::unique_ptr<std::uint8_t[], FreeBytes>;
  // One buffer's memory, and the room beside a chunk buffer (none for a spare).
  struct Slot {
    std::uint8_t* data = nullptr;
    std::uint8_t* room = nullptr;
  };

 public:
  static constexpr std::size_t kPage = 4096;

  // count chunk buffers of bytes each (count at least one), each with room bytes beside it
  // (0: none).
  ChunkPool(std::size_t count, std::size_t bytes, std::size_t room);
  ~ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // A buffer of the pool, held until the handle is destroyed.  kSpare: a spare, which goes
  // back among the spares.
  template <bool kSpare>
  class Handle {
   public:
    Handle() = default;
    Handle(Handle&& o) noexcept : pool_(std::exchange(o.pool_, nullptr)), slot_(o.slot_) {}
    Handle& operator=(Handle&& o) noexcept {
      if (this != &o) {
        GiveBack();
        pool_ = std::exchange(o.pool_, nullptr);
        slot_ = o.slot_;
      }
      return *this;
    }
    ~Handle() { GiveBack(); }

    std::uint8_t* Data() const { return slot_->data; }
    std::uint8_t* Room() const { return slot_->room; }

   private:
    friend class ChunkPool;
    Handle(ChunkPool* pool, Slot* slot) : pool_(pool), slot_(slot) {}
    void GiveBack() {
      if (pool_) pool_->GiveBack(slot_, kSpare);
      pool_ = nullptr;
    }
    ChunkPool* pool_ = nullptr;
    Slot* slot_ = nullptr;
  };
  using Buffer = Handle<false>;
  using Spare = Handle<true>;

  // The chunk buffers that may be out at once (fewer than asked where memory ran short).
  std::size_t Count() const { return count_; }
  // A chunk buffer, the one given back last (most likely still in a cache); waits while all
  // are out.  Throws std::bad_alloc where the room beside a new one cannot be had.
  Buffer Take();
  // A spare, made where none is free (std::bad_alloc where it cannot be).
  Spare TakeSpare();
  // The spare's memory becomes the chunk buffer's and the chunk buffer's the spare's: a
  // conversion that wrote into the spare hands its output on without a copy.  The room stays.
  static void Exchange(Buffer& chunk, Spare& spare) {
    std::swap(chunk.slot_->data, spare.slot_->data);
  }

 private:
  void GiveBack(Slot* slot, bool spare);
  static Bytes NewBytes(std::size_t n);

  std::size_t bytes_;
  std::size_t room_;
  std::size_t count_ = 0;
  // The chunk buffers' memory: one mapping (or, smaller than a large page, one allocation).
  std::uint8_t* base_ = nullptr;
  std::uint8_t* start_ = nullptr;
  std::size_t mapped_ = 0;  // 0: heap_ holds it
  Bytes heap_;
  std::vector<Bytes> owned_;  // rooms and spares' memory

  std::mutex mutex_;
  std::condition_variable freed_;
  std::deque<Slot> slots_;  // never moved once made
  std::vector<Slot*> free_, spares_;
  std::size_t spareCount_ = 0;
};

}  // namespace gbbig::cli
