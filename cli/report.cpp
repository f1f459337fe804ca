/*
 * Writes messages and a progress bar to standard error under one mutex, so that threads reporting
 * together do not mix their text. The bar is redrawn in place, and drawn_ records that it is on
 * the screen, so that a message can erase it first; a later Advance or FileDone draws it again
 * when due. Without a terminal nothing is counted or drawn.
 */
#include "cli/report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "system/io.h"

namespace gbbig::cli {
namespace {

// A failing standard error is not reported: there is nowhere to report it.
void ToStderr(std::string_view s) { WriteAll(2, s); }

constexpr auto kQuiet = std::chrono::seconds(1);  // no bar for runs shorter than this
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 40;

}  // namespace

// lastDraw_ copies start_, so start_ must stay declared before it.
Report::Report(std::int64_t totalBytes)
    : terminal_(isatty(2) == 1),
      total_(totalBytes),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

void Report::SetTotal(std::int64_t totalBytes) {
  std::lock_guard lock(mutex_);
  total_ = totalBytes;
}

void Report::NoBarOnOutput(int outputFd) {
  struct stat out {
  }, err{};
  if (outputFd == 2 || (fstat(outputFd, &out) == 0 && fstat(2, &err) == 0 &&
                        out.st_dev == err.st_dev && out.st_ino == err.st_ino))
    terminal_ = false;
}

void Report::ClearLocked() {
  if (!drawn_) return;
  ToStderr("\r\033[K");
  drawn_ = false;
}

void Report::Message(std::string_view message) {
  std::lock_guard lock(mutex_);
  ClearLocked();
  std::string line = "gbbig: ";
  line.append(message);
  line += '\n';
  ToStderr(line);
}

void Report::Advance(std::uint64_t bytes) {
  // Read without the lock, so terminal_ must not change once threads report.
  if (!terminal_) return;
  std::lock_guard lock(mutex_);
  done_ += bytes;
  DrawLocked();
}

void Report::SetFiles(std::size_t totalFiles) {
  std::lock_guard lock(mutex_);
  files_ = totalFiles;
}

void Report::FileDone() {
  if (!terminal_) return;
  std::lock_guard lock(mutex_);
  ++filesDone_;
  DrawLocked();
}

void Report::DrawLocked() {
  const auto now = std::chrono::steady_clock::now();
  // The counts were updated before this return, so a skipped draw loses nothing.
  if (now - start_ < kQuiet || now - lastDraw_ < kRedraw) return;
  lastDraw_ = now;
  char text[160];
  int at = 0;
  if (total_ > 0) {
    // Capped at 1 when more was read than the total; otherwise kBarWidth - filled could go
    // negative and wrap to a huge size.
    const double part = done_ >= static_cast<std::uint64_t>(total_)
                            ? 1.0
                            : static_cast<double>(done_) / static_cast<double>(total_);
    // With 30 of 120 bytes done, part is 0.25: 10 marks, 30 spaces and 25%.
    const int filled = static_cast<int>(part * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
    at = std::snprintf(text, sizeof text, "\rgbbig: [%s] %3d%%", bar.c_str(),
                       static_cast<int>(part * 100));
  } else {
    at = std::snprintf(text, sizeof text, "\rgbbig: %.1f MB", static_cast<double>(done_) / 1e6);
  }
  // snprintf returns the length it wanted, which may exceed the buffer; the check keeps the
  // remaining size from wrapping.
  if (files_ > 0 && at > 0 && static_cast<std::size_t>(at) < sizeof text)
    std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "  %zu/%zu files, %.1f MB",
                  filesDone_, files_, static_cast<double>(done_) / 1e6);
  ToStderr(text);
  drawn_ = true;
}

void Report::Finish() {
  std::lock_guard lock(mutex_);
  ClearLocked();
}

}  // namespace gbbig::cli
