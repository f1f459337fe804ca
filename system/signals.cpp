#include "system/signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "system/io.h"

namespace gbbig {
namespace {

// The registry: each slot holds nothing, a registered name, or the mark of the handler that
// took it.  A slot moves from a name to nothing only by its owner and to the mark only by
// RemoveRegisteredFiles, each by one atomic exchange, so a name that the handler took is never
// freed or changed under it.  Room for as many files as a run writes side by side.
constexpr int kSlots = 1024;
std::atomic<char*> slots[kSlots];
char takenMark;
static_assert(std::atomic<char*>::is_always_lock_free, "a handler may only use lock-free atomics");

sigset_t AllStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

void RemoveAndEnd(int sig) {
  RemoveRegisteredFiles();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  // Blocked while the handler runs: the signal ends the program as soon as it returns.
  raise(sig);
}

}  // namespace

const sigset_t& StopSignalsTaken() {
  static const sigset_t taken = [] {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kStopSignals) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaddset(&set, sig);
    }
    return set;
  }();
  return taken;
}

HeldStopSignals::HeldStopSignals() {
  const sigset_t set = AllStopSignals();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

HeldStopSignals::~HeldStopSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

void CleanupName::Set(std::string_view name) {
  Clear();
  if (name.empty()) return;
  char* copy = new char[name.size() + 1];
  std::memcpy(copy, name.data(), name.size());
  copy[name.size()] = '\0';
  for (int i = 0; i < kSlots; ++i) {
    char* expected = nullptr;
    if (slots[i].compare_exchange_strong(expected, copy)) {
      slot_ = i;
      name_ = copy;
      return;
    }
  }
  delete[] copy;  // no room: the file stays behind on a signal
}

void CleanupName::Clear() {
  if (slot_ < 0) return;
  char* expected = name_;
  // Where the handler took the name already, the copy is its to read: it is left alone.
  if (slots[slot_].compare_exchange_strong(expected, nullptr)) delete[] name_;
  slot_ = -1;
  name_ = nullptr;
}

void RemoveRegisteredFiles() {
  for (std::atomic<char*>& slot : slots) {
    const char* name = slot.exchange(&takenMark);
    if (name != nullptr && name != &takenMark) unlink(name);
  }
}

RemoveOnStopSignals::RemoveOnStopSignals() {
  const sigset_t& taken = StopSignalsTaken();
  struct sigaction act {};
  act.sa_handler = RemoveAndEnd;
  act.sa_mask = AllStopSignals();  // one handler at a time on a thread
  act.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    if (sigismember(&taken, kStopSignals[i]) == 1) sigaction(kStopSignals[i], &act, &old_[i]);
}

RemoveOnStopSignals::~RemoveOnStopSignals() {
  const sigset_t& taken = StopSignalsTaken();
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    if (sigismember(&taken, kStopSignals[i]) == 1) sigaction(kStopSignals[i], &old_[i], nullptr);
}

void EndBySignal(int sig) {
  RemoveRegisteredFiles();
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);  // pending while blocked
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);
}

StopSignalWatch::StopSignalWatch() {
  const sigset_t& taken = StopSignalsTaken();
  pthread_sigmask(SIG_BLOCK, &taken, &old_);
  // Without a signal descriptor the signals stay blocked and end the program by default once
  // the watch is gone.
  signals_ = signalfd(-1, &taken, SFD_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC);
}

StopSignalWatch::~StopSignalWatch() {
  for (const int fd : {signals_, wake_})
    if (fd >= 0) close(fd);
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

int StopSignalWatch::Wait() {
  pollfd fds[2] = {{wake_, POLLIN, 0}, {signals_, POLLIN, 0}};
  for (;;) {
    if (poll(fds, signals_ >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;  // nothing left to wait with
    }
    if (signals_ >= 0 && (fds[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (ReadSome(signals_, &info, sizeof info) == sizeof info)
        return static_cast<int>(info.ssi_signo);
    }
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t n = 0;
      [[maybe_unused]] const ssize_t ignored = ReadSome(wake_, &n, sizeof n);
      return 0;
    }
  }
}

void StopSignalWatch::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const bool ignored = WriteAll(wake_, &one, sizeof one);
}

}  // namespace gbbig
