// The system layer: whole reads and writes through signals that interrupt them, a reason for
// every failure, and the stop signals with the cleanup registry (in child processes, since the
// signals end the program).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "system/errors.h"
#include "system/io.h"
#include "system/signals.h"

namespace gbbig {
namespace {

std::atomic<int> interruptions{0};
void CountInterruption(int) { interruptions.fetch_add(1); }

// A writer and a reader of a pipe, both interrupted again and again by a handler installed
// without SA_RESTART, so that their calls fail with EINTR or move only part of their bytes.
TEST(Descriptors, WriteAllAndReadSomeGoOnThroughSignals) {
  struct sigaction act {};
  act.sa_handler = CountInterruption;
  sigemptyset(&act.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &act, &old), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string sent(8 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 4093);

  std::atomic<bool> done{false};
  bool written = false;
  std::thread writer([&] {
    written = WriteAll(fds[1], sent);
    close(fds[1]);
  });
  const pthread_t reader = pthread_self();
  std::thread pester([&] {
    while (!done.load()) {
      pthread_kill(writer.native_handle(), SIGUSR1);
      pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::string got;
  char buf[3000];  // less than the pipe holds: the writer waits often
  for (;;) {
    const ssize_t k = ReadSome(fds[0], buf, sizeof buf);
    ASSERT_GE(k, 0) << std::strerror(errno);
    if (k == 0) break;
    got.append(buf, static_cast<std::size_t>(k));
  }
  done.store(true);  // the writer is not joined before: pthread_kill needs it
  pester.join();
  writer.join();
  close(fds[0]);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(written);
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes came through";
  EXPECT_GT(interruptions.load(), 0);
}

// A device that takes nothing, and a file that ends before the bytes asked for: each failure
// has a reason that a message can show.
TEST(Descriptors, FailuresCarryAReason) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  errno = 0;
  EXPECT_FALSE(WriteAll(full, "abc"));
  EXPECT_EQ(PlatformError(std::string(kStreamWriteError), errno).Explained(),
            "Stream write error: No space left on device");
  EXPECT_TRUE(WriteAll(full, ""));
  close(full);

  const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "four";
  std::ofstream(file) << "abcd";
  const int fd = OpenForReading(file.c_str());
  ASSERT_GE(fd, 0);
  char buf[4];
  EXPECT_TRUE(ReadAt(fd, buf, 3, 1));
  EXPECT_EQ(std::string(buf, 3), "bcd");
  errno = 0;
  EXPECT_FALSE(ReadAt(fd, buf, 4, 1));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(CloseReporting(fd), 0);
  std::filesystem::remove(file);
}

bool Exists(const std::filesystem::path& p) { return std::filesystem::exists(p); }

// How a child process that runs f ended: "signal N", or "exit N".
std::string Ending(const std::function<void()>& f) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    f();
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return "lost";
  return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                             : "exit " + std::to_string(WEXITSTATUS(status));
}

// Each case registers the file "registered", registers and clears "cleared", and then meets a
// stop signal in its own way.
TEST(StopSignals, RemoveTheRegisteredFilesAndEndTheProgram) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& dir)> run;  // in the child
    std::string ending;
    bool removed;  // "registered" is gone
    bool wentOn;   // the child went on after the signal was sent (and made "went on")
  };
  const Case cases[] = {
      {"a handler on any thread",
       [](const std::filesystem::path&) {
         const RemoveOnStopSignals removal;
         std::thread([] { kill(getpid(), SIGTERM); }).join();
         for (;;) pause();
       },
       "signal " + std::to_string(SIGTERM), true, false},
      {"a watch, and the end by its signal",
       [](const std::filesystem::path&) {
         StopSignalWatch watch;
         std::thread([] { kill(getpid(), SIGINT); }).join();
         EndBySignal(watch.Wait());
       },
       "signal " + std::to_string(SIGINT), true, false},
      {"held while a commit must not be cut short",
       [](const std::filesystem::path& dir) {
         const RemoveOnStopSignals removal;
         {
           const HeldStopSignals held;
           raise(SIGQUIT);
           std::ofstream(dir / "went on");
         }
         _exit(1);
       },
       "signal " + std::to_string(SIGQUIT), true, true},
      {"ignored at start",
       [](const std::filesystem::path& dir) {
         signal(SIGHUP, SIG_IGN);
         const RemoveOnStopSignals removal;
         raise(SIGHUP);
         StopSignalWatch watch;
         raise(SIGHUP);
         std::ofstream(dir / "went on");
       },
       "exit 0", false, true},
  };
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "stop_signals";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    for (const char* name : {"registered", "cleared", "other"}) std::ofstream(dir / name);
    EXPECT_EQ(Ending([&] {
                CleanupName registered;
                registered.Set((dir / "registered").string());
                CleanupName cleared;
                cleared.Set((dir / "cleared").string());
                cleared.Clear();
                c.run(dir);
              }),
              c.ending);
    EXPECT_EQ(Exists(dir / "registered"), !c.removed);
    EXPECT_TRUE(Exists(dir / "cleared"));
    EXPECT_TRUE(Exists(dir / "other"));
    EXPECT_EQ(Exists(dir / "went on"), c.wentOn);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gbbig
