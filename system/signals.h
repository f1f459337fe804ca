// The signals that end a program by request (SIGINT, SIGTERM, SIGHUP, SIGQUIT: the stop
// signals), and what the program does about them:
// - HeldStopSignals keeps them waiting on one thread while it must not be cut short (a commit
//   that links a name and renames it, or overwrites a destination in place).
// - The cleanup registry holds the names of files of our own that must not outlive the program
//   (fresh and staged files of the destination writer).  Whatever ends the program by a stop
//   signal removes them first: the handler that RemoveOnStopSignals installs (one output file,
//   written on threads that take signals), or EndBySignal (a run that takes the signals from a
//   StopSignalWatch).
// A stop signal that was ignored when the program started stays ignored throughout.
#pragma once

#include <signal.h>

#include <string_view>

namespace gbbig {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The stop signals that were not ignored at start.  Asked first before the program changes how
// any of them is handled (every class here asks on construction).
const sigset_t& StopSignalsTaken();

// While one lives, the stop signals wait on the calling thread (other threads take them as
// before).
class HeldStopSignals {
 public:
  HeldStopSignals();
  ~HeldStopSignals();
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;

 private:
  sigset_t old_;
};

// A name in the cleanup registry while it is set: the file it names is removed when a stop
// signal ends the program.  Registering copies the name to memory that only the registry reads,
// so that a signal handler may unlink it at any moment (nothing there is allocated or freed
// by the handler, and a name is never changed while the handler can see it).  The registry
// holds a fixed number of names; a name beyond its room is not registered, and stays behind
// when a signal ends the program.  Set and Clear are for one thread at a time.
class CleanupName {
 public:
  CleanupName() = default;
  ~CleanupName() { Clear(); }
  CleanupName(const CleanupName&) = delete;
  CleanupName& operator=(const CleanupName&) = delete;

  void Set(std::string_view name);  // in place of the name set before, if any
  void Clear();                     // the file is no longer removed on a signal

 private:
  int slot_ = -1;
  char* name_ = nullptr;
};

// Removes every registered file.  Async-signal-safe; afterwards the registry takes no more
// names (the program is ending).
void RemoveRegisteredFiles();

// While one lives, a stop signal taken by any thread removes the registered files and then
// ends the program by that signal, as it would have ended without the handler.
class RemoveOnStopSignals {
 public:
  RemoveOnStopSignals();
  ~RemoveOnStopSignals();  // the handling of before
  RemoveOnStopSignals(const RemoveOnStopSignals&) = delete;
  RemoveOnStopSignals& operator=(const RemoveOnStopSignals&) = delete;

 private:
  struct sigaction old_[sizeof kStopSignals / sizeof kStopSignals[0]] = {};
};

// Removes the registered files and ends the program by sig, as if it had never been blocked or
// handled.  Called with no other thread of ours writing files.
[[noreturn]] void EndBySignal(int sig);

// The stop signals taken, blocked on the constructing thread and so on every thread started
// from it afterwards, wait until Wait takes them from a signal descriptor.
class StopSignalWatch {
 public:
  StopSignalWatch();
  ~StopSignalWatch();
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

  // Waits for Wake or a stop signal: the signal's number, 0 for Wake (or when nothing is left
  // to wait with).
  int Wait();
  void Wake();  // from any thread

 private:
  sigset_t old_;
  int signals_ = -1;
  int wake_ = -1;
};

}  // namespace gbbig
