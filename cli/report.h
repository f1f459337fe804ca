// What gbbig says on standard error: messages and the progress bar, kept apart from each other.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace gbbig::cli {

class Report {
 public:
  // totalBytes < 0: the size of the input is not known in advance.
  explicit Report(std::int64_t totalBytes = -1);
  // "gbbig: MESSAGE" and a line break; a progress bar on the screen is cleared first.
  void Message(std::string_view message);
  // Counts bytes of input done and redraws the bar when it is due.
  void Advance(std::uint64_t bytes);
  void SetTotal(std::int64_t totalBytes);
  // A run of many files: the bar counts the files done of totalFiles beside the bytes.
  void SetFiles(std::size_t totalFiles);
  void FileDone();  // one more file done
  // No bar where it would share the output's file (the output is standard error, or the same
  // terminal): it would be mixed into the output.  Called before the first Advance.
  void NoBarOnOutput(int outputFd);
  void Finish();  // clears the bar if it was drawn

 private:
  void ClearLocked();
  void DrawLocked();  // when it is due
  std::mutex mutex_;
  bool terminal_;
  std::int64_t total_;
  std::uint64_t done_ = 0;
  std::size_t files_ = 0;  // 0: no count of files
  std::size_t filesDone_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace gbbig::cli
