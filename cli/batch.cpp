#include "cli/batch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/inputs.h"
#include "cli/threads.h"
#include "conversion/dest_file.h"
#include "system/errors.h"
#include "system/io.h"
#include "system/paths.h"
#include "system/signals.h"

namespace gbbig::cli {
namespace {

// From this size a file takes the chunked pipeline on several threads, where one is free.
constexpr std::int64_t kLargeFile = std::int64_t{8} << 20;

// The name a walked folder puts before the paths below it in an output folder: its own last
// name, none for ".", ".." and "/" (whose files go straight into the output folder).
std::string OwnName(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string last = BaseName(folder);
  if (last == "." || last == "..") last.clear();
  return last;
}

bool SameFile(const struct stat& st, const FolderId& id) {
  return st.st_dev == id.dev && st.st_ino == id.ino;
}

class Walker {
 public:
  Walker(Listing& listing, std::optional<FolderId> skip, Report& report)
      : listing_(listing), skip_(skip), report_(report) {}

  void Problem(const std::string& message) {
    report_.Message(message);
    listing_.complete = false;
  }

  // Takes a folder met as path, below the output folder as relative, unless it is the one
  // to be skipped.
  void Folder(const std::string& path, const std::string& relative, const struct stat& st) {
    if (skip_ && SameFile(st, *skip_)) {
      report_.Message(path + ": the output folder, skipped");
      return;
    }
    std::vector<std::string> entries;
    if (!Read(path, entries)) return;
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries) {
      const std::string p = JoinPath(path, entry);
      struct stat est {};
      if (lstat(p.c_str(), &est) != 0) {
        Problem(WithReason(CannotOpenFile(p), errno));
      } else if (S_ISREG(est.st_mode)) {
        listing_.files.push_back({p, JoinPath(relative, entry)});
      } else if (S_ISDIR(est.st_mode)) {
        Folder(p, JoinPath(relative, entry), est);
      } else if (S_ISLNK(est.st_mode)) {
        report_.Message(p + ": symbolic link, skipped");
      } else {
        report_.Message(p + ": not a regular file, skipped");
      }
    }
  }

 private:
  bool Read(const std::string& path, std::vector<std::string>& entries) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
      Problem(WithReason(CannotOpenFolder(path), errno));
      return false;
    }
    int error = 0;
    for (;;) {
      errno = 0;
      const dirent* e = readdir(dir);
      if (e == nullptr) {
        error = errno;
        break;
      }
      const std::string name = e->d_name;
      if (name != "." && name != "..") entries.push_back(name);
    }
    closedir(dir);
    if (error != 0) Problem(WithReason(CannotOpenFolder(path), error));
    return error == 0;
  }

  Listing& listing_;
  std::optional<FolderId> skip_;
  Report& report_;
};

// A destination file that refuses further bytes once the run is stopped.
class StoppableOutput : public Output {
 public:
  StoppableOutput(DestinationFile& file, const std::atomic<bool>& stop)
      : file_(file), stop_(stop) {}
  void Write(const std::uint8_t* data, std::size_t n) override {
    if (stop_.load(std::memory_order_relaxed)) throw PlatformError(std::string(kStoppedError));
    file_.Write(data, n);
  }

 private:
  DestinationFile& file_;
  const std::atomic<bool>& stop_;
};

struct Job {
  std::string name;
  std::string relative;  // below the output folder
  std::string out;
  std::int64_t size = 0;
};

enum class Outcome { Converted, Skipped, Failed, Stopped };

// Makes the folders of relative below folder that are missing; false when one cannot be made
// (reported).
bool MakeFolders(const std::string& folder, const std::string& relative, Report& report) {
  for (std::size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    const std::string f = JoinPath(folder, relative.substr(0, slash));
    if (mkdir(f.c_str(), 0777) != 0 && errno != EEXIST) {
      report.Message(WithReason(CannotCreateFolder(f), errno));
      return false;
    }
  }
  return true;
}

class Batch {
 public:
  Batch(std::vector<Job> jobs, const BatchOptions& options, Report& report)
      : jobs_(std::move(jobs)), options_(options), report_(report) {}

  std::size_t Size() const { return jobs_.size(); }
  std::size_t Count(Outcome o) const { return counts_[static_cast<int>(o)].load(); }

  // Runs the workers; the signal that stopped them, or 0.  Each worker holds a thread of the
  // budget while it runs; where the system cannot start one, the run goes on with those it
  // has, and with none on this thread (a stop signal then waits until the run is over).
  int Run(StopSignalWatch& watch) {
    const unsigned n = static_cast<unsigned>(
        std::clamp<std::size_t>(options_.workers, 1, std::max<std::size_t>(jobs_.size(), 1)));
    std::atomic<unsigned> running{0};
    std::vector<std::thread> workers;
    workers.reserve(n);
    while (workers.size() < n && budget_.TryTake()) {
      running.fetch_add(1);
      try {
        workers.emplace_back([&] {
          Work();
          budget_.Give();
          if (running.fetch_sub(1) == 1) watch.Wake();
        });
      } catch (const std::system_error&) {
        running.fetch_sub(1);
        budget_.Give();
        break;
      }
    }
    if (workers.empty()) Work();
    int stoppedBy = 0;
    while (running.load() > 0) {
      const int sig = watch.Wait();
      if (sig != 0 && stoppedBy == 0) {
        stoppedBy = sig;
        stop_.store(true);
      }
    }
    for (std::thread& t : workers) t.join();
    return stoppedBy;
  }

 private:
  // A file that fails for want of memory or a thread is told and counted as failed; the
  // others go on.
  void Work() {
    for (;;) {
      if (stop_.load()) return;
      const std::size_t i = next_.fetch_add(1);
      if (i >= jobs_.size()) return;
      Outcome outcome = Outcome::Failed;
      try {
        outcome = One(jobs_[i]);
      } catch (const std::bad_alloc&) {
        report_.Message(WithReason(jobs_[i].name, ENOMEM));
      } catch (const std::system_error& e) {
        report_.Message(WithReason(jobs_[i].name, e.code().value()));
      }
      counts_[static_cast<int>(outcome)].fetch_add(1);
    }
  }

  // Whether the file is to be skipped by --only-detected (told); Failed when it cannot be read.
  std::optional<Outcome> Detected(const Job& job) {
    const int fd = OpenForReading(job.name.c_str());
    CodeAnswer answer = CodeAnswer::Unknown;
    const int error = fd < 0 ? errno : IdentifyOpened(fd, answer);
    if (fd >= 0) close(fd);
    if (error != 0) {
      report_.Message(WithReason(CannotOpenFile(job.name), error));
      return Outcome::Failed;
    }
    const CodeAnswer source =
        options_.stream.direction == Direction::GbToBig ? CodeAnswer::Gb2312 : CodeAnswer::Big5;
    if (answer == source) return std::nullopt;
    report_.Message(job.name + ": " + CodeAnswerName(answer) + ", skipped");
    return Outcome::Skipped;
  }

  Outcome One(const Job& job) {
    if (options_.onlyDetected)
      if (const auto skipped = Detected(job)) return *skipped;
    if (options_.outDir && !MakeFolders(*options_.outDir, job.relative, report_))
      return Outcome::Failed;
    std::optional<DestinationFile> file;
    try {
      file.emplace(job.out);
    } catch (const PlatformError& e) {
      report_.Message(e.Explained());
      return Outcome::Failed;
    }
    StoppableOutput out(*file, stop_);
    StreamOptions stream = options_.stream;
    // A large file borrows the threads of the budget that no worker holds, as they come free.
    std::unique_lock pipeline(pipeline_, std::defer_lock);
    if (job.size >= kLargeFile && pipeline.try_lock())
      stream.budget = &budget_;
    else
      stream.threads = 1;
    const StreamResult r = ConvertStreams(Inputs({job.name}, false), stream, out, report_);
    if (pipeline.owns_lock()) pipeline.unlock();
    if (stop_.load()) return Outcome::Stopped;  // the file stays as it was
    if (r.writeError) {
      report_.Message(job.out + ": " + r.writeError->Explained());
      return Outcome::Failed;
    }
    if (!r.allRead) return Outcome::Failed;  // told, and the file stays as it was
    try {
      file->Commit();
    } catch (const PlatformError& e) {
      report_.Message(job.out + ": " + e.Explained());
      return Outcome::Failed;
    }
    report_.FileDone();
    return Outcome::Converted;
  }

  std::vector<Job> jobs_;
  const BatchOptions& options_;
  Report& report_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex pipeline_;  // held by the one file that the pipeline converts
  // The run's threads: the workers' and those of the pipeline.
  ThreadBudget budget_{std::max(options_.stream.threads, 1u)};
  std::atomic<std::size_t> counts_[4] = {};
};

struct FileKey {
  dev_t dev;
  ino_t ino;
  bool operator<(const FileKey& o) const { return std::pair(dev, ino) < std::pair(o.dev, o.ino); }
};

// The jobs for the files listed: in place, each file once (a file named again, by a link or
// another name, is told and left out); into a folder, each under its name there.  False when
// outputs clash (told): two inputs for one output, or an output that is an input.
bool PlanJobs(const Listing& listing, const BatchOptions& options, std::vector<Job>& jobs,
              Report& report) {
  std::map<FileKey, std::string> inputs;
  for (const FileToDo& f : listing.files) {
    // A file gone since it was listed is reported when it is converted.
    struct stat st {};
    const bool found = stat(f.name.c_str(), &st) == 0;
    const auto [at, fresh] = found ? inputs.emplace(FileKey{st.st_dev, st.st_ino}, f.name)
                                   : std::pair(inputs.end(), true);
    if (!options.outDir && !fresh) {
      report.Message(f.name + ": the same file as " + at->second + ", converted once");
      continue;
    }
    jobs.push_back({f.name, f.relative, options.outDir ? JoinPath(*options.outDir, f.relative) : f.name,
                    static_cast<std::int64_t>(st.st_size)});
  }
  if (!options.outDir) return true;
  bool clear = true;
  std::map<std::string, const Job*> outputs;
  for (const Job& job : jobs) {
    const auto [at, fresh] = outputs.emplace(job.out, &job);
    if (!fresh) {
      report.Message(at->second->name + " and " + job.name + " would both be written to " +
                     job.out);
      clear = false;
    }
    struct stat st {};
    if (stat(job.out.c_str(), &st) == 0 && inputs.count(FileKey{st.st_dev, st.st_ino}) != 0) {
      report.Message(job.out + ": input file is output file");
      clear = false;
    }
  }
  if (!clear) report.Message("nothing converted");
  return clear;
}

std::string Tally(std::size_t converted, std::size_t all, std::size_t skipped, std::size_t failed) {
  std::string s = std::to_string(converted) + " of " + std::to_string(all) +
                  (all == 1 ? " file converted" : " files converted");
  if (skipped > 0) s += ", " + std::to_string(skipped) + " skipped";
  if (failed > 0) s += ", " + std::to_string(failed) + " failed";
  return s;
}

}  // namespace

Listing ListFiles(const std::vector<std::string>& names, bool walk, std::optional<FolderId> skip,
                  Report& report) {
  Listing listing;
  Walker walker(listing, skip, report);
  for (const std::string& name : names) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) {
      walker.Problem(WithReason(CannotOpenFile(name), errno));
    } else if (S_ISREG(st.st_mode)) {
      listing.files.push_back({name, BaseName(name)});
    } else if (S_ISDIR(st.st_mode) && walk) {
      walker.Folder(name, OwnName(name), st);
    } else if (S_ISDIR(st.st_mode)) {
      walker.Problem(name + ": a folder (its files are taken with -r)");
    } else {
      walker.Problem(name + ": not a regular file");
    }
  }
  return listing;
}

int IdentifyOpened(int fd, CodeAnswer& answer) {
  constexpr std::size_t kBuffer = 64 * 1024;
  const std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kBuffer]);
  CodeDetector detector;
  for (;;) {
    const ssize_t k = ReadSome(fd, buf.get(), kBuffer);
    if (k < 0) return errno;
    if (k == 0) break;
    detector.Feed(buf.get(), static_cast<std::size_t>(k));
  }
  answer = detector.Answer();
  return 0;
}

int ConvertFiles(const std::vector<std::string>& names, const BatchOptions& options,
                 Report& report) {
  std::optional<FolderId> outFolder;
  if (options.outDir) {
    struct stat st {};
    if (stat(options.outDir->c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        report.Message(*options.outDir + ": not a folder");
        return 1;
      }
      outFolder = FolderId{st.st_dev, st.st_ino};
    }
  }
  // Blocked before any thread starts, so that every thread started later has them blocked.
  StopSignalWatch watch;
  const Listing listing = ListFiles(names, options.walk, outFolder, report);
  const std::size_t unlisted = listing.complete ? 0 : 1;
  std::vector<Job> jobs;
  if (!PlanJobs(listing, options, jobs, report)) return 1;
  if (options.outDir && !outFolder && mkdir(options.outDir->c_str(), 0777) != 0 &&
      errno != EEXIST) {
    report.Message(WithReason(CannotCreateFolder(*options.outDir), errno));
    return 1;
  }
  std::int64_t total = 0;
  for (const Job& job : jobs) total += job.size;
  report.SetTotal(total);
  report.SetFiles(jobs.size());
  Batch batch(std::move(jobs), options, report);
  const int stoppedBy = batch.Run(watch);
  report.Finish();
  const std::size_t converted = batch.Count(Outcome::Converted);
  const std::size_t skipped = batch.Count(Outcome::Skipped);
  const std::size_t failed = batch.Count(Outcome::Failed);
  if (stoppedBy != 0) {
    const std::size_t left = batch.Size() - converted - skipped - failed;
    report.Message("interrupted: " + Tally(converted, batch.Size(), skipped, failed) + ", " +
                   std::to_string(left) + " left as " + (left == 1 ? "it was" : "they were"));
    EndBySignal(stoppedBy);
  }
  if (converted != batch.Size()) report.Message(Tally(converted, batch.Size(), skipped, failed));
  return failed == 0 && unlisted == 0 ? 0 : 1;
}

}  // namespace gbbig::cli
