#include "cli/batch.h"

#include <fcntl.h>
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
#include "system/file_at.h"
#include "system/io.h"
#include "system/paths.h"
#include "system/quote.h"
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
    ++listing_.unlisted;
  }
  void Skip(const std::string& message) {
    report_.Message(message);
    ++listing_.skipped;
  }

  // Takes the folder open as fd (listed as index), met as path, below the output folder as
  // relative, unless it is the one to be skipped.  Every entry is looked up in fd, and a folder
  // below is opened from it without following a link, so that a link put in place of an entry
  // meanwhile leads nowhere outside.
  void Folder(int fd, const std::string& path, const std::string& relative, const struct stat& st,
              int index) {
    if (skip_ && SameFile(st, *skip_)) {
      Skip(OutputFolderSkipped(QuotedName(path)));
      return;
    }
    std::vector<std::string> entries;
    if (!ReadEntries(fd, entries)) {
      Problem(WithReason(CannotOpenFolder(QuotedName(path)), errno));
      return;
    }
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries) {
      const std::string p = JoinPath(path, entry);
      struct stat est {};
      if (fstatat(fd, entry.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0) {
        Problem(WithReason(CannotOpenFile(QuotedName(p)), errno));
      } else if (S_ISREG(est.st_mode)) {
        listing_.files.push_back({p, JoinPath(relative, entry), index, entry, est});
      } else if (S_ISDIR(est.st_mode)) {
        Below(fd, entry, p, JoinPath(relative, entry), est, index);
      } else if (S_ISLNK(est.st_mode)) {
        Skip(SymbolicLinkSkipped(QuotedName(p)));
      } else {
        Skip(Skipped(NotARegularFile(QuotedName(p))));
      }
    }
  }

 private:
  // The folder entry of parent, found as listed.
  void Below(int parent, const std::string& entry, const std::string& path,
             const std::string& relative, const struct stat& listed, int parentIndex) {
    const OwnedFd fd(OpenFolderAt(parent, entry));
    struct stat st {};
    if (!fd.IsOpen() && errno != ELOOP && errno != ENOTDIR) {
      Problem(WithReason(CannotOpenFolder(QuotedName(path)), errno));
    } else if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0 || !gbbig::SameFile(st, listed)) {
      Skip(ChangedSinceListed(QuotedName(path)));
    } else {
      Folder(fd.Get(), path, relative, st, listing_.folders.Add(parentIndex, entry, st));
    }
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
  const FileToDo* file;
  std::string out;  // the destination's name (in place: the file's own)
};

// Changed: no longer the file listed, skipped with a note.
enum class Outcome { Converted, Skipped, Changed, Failed, Stopped };

// Whether an errno of opening a listed entry again says that it is no longer what was listed:
// a link (ELOOP under O_NOFOLLOW), another kind of file (EINVAL), a folder on the way swapped
// for a file (ENOTDIR) or for another folder (ESTALE).
bool ChangedSinceListing(int error) {
  return error == ELOOP || error == EINVAL || error == ENOTDIR || error == ESTALE;
}

// Makes the folders of relative (up to its last name) below the output folder open as out,
// each made and opened in the one above it without following a link; the last one's
// descriptor, or -1 when one cannot be made or opened (reported, named as outDir/...).
int MakeFolders(int out, const std::string& outDir, const std::string& relative, Report& report) {
  OwnedFd folder(fcntl(out, F_DUPFD_CLOEXEC, 0));
  for (std::size_t from = 0, slash; folder.IsOpen() &&
                                    (slash = relative.find('/', from)) != std::string::npos;
       from = slash + 1) {
    folder.Reset(MakeFolderAt(folder.Get(), relative.substr(from, slash - from), 0777));
    if (!folder.IsOpen()) {
      report.Message(
          WithReason(CannotCreateFolder(QuotedName(JoinPath(outDir, relative.substr(0, slash)))), errno));
      return -1;
    }
  }
  if (!folder.IsOpen()) report.Message(WithReason(CannotOpenFolder(QuotedName(outDir)), errno));
  return folder.Release();
}

class Batch {
 public:
  Batch(std::vector<Job> jobs, const Listing& listing, int outFolder, const BatchOptions& options,
        Report& report)
      : jobs_(std::move(jobs)),
        listing_(listing),
        outFolder_(outFolder),
        options_(options),
        report_(report) {}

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
    FolderCursor folders(listing_.folders);  // the files of one folder come one after another
    for (;;) {
      if (stop_.load()) return;
      const std::size_t i = next_.fetch_add(1);
      if (i >= jobs_.size()) return;
      Outcome outcome = Outcome::Failed;
      try {
        outcome = One(jobs_[i], folders);
      } catch (const std::bad_alloc&) {
        report_.Message(WithReason(QuotedName(jobs_[i].file->name), ENOMEM));
      } catch (const std::system_error& e) {
        report_.Message(WithReason(QuotedName(jobs_[i].file->name), e.code().value()));
      }
      counts_[static_cast<int>(outcome)].fetch_add(1);
    }
  }

  // Opens the job's destination as file; outcome set (and told) when it cannot be opened.
  void OpenDestination(const Job& job, int folder, std::optional<DestinationFile>& file,
                       std::optional<Outcome>& outcome) {
    const FileToDo& f = *job.file;
    DestinationOptions opening;
    opening.quoteNames = true;
    try {
      if (!options_.outDir) {
        opening.expected = &f.st;  // the file that was read, still under its name
        if (folder < 0) {
          file.emplace(f.name, opening);
        } else {
          file.emplace(folder, f.entry, f.name, opening);
        }
        return;
      }
      const OwnedFd out(MakeFolders(outFolder_, *options_.outDir, f.relative, report_));
      if (!out.IsOpen()) {
        outcome = Outcome::Failed;
        return;
      }
      opening.newMode = f.st.st_mode & 0777;  // as cp gives a new file
      file.emplace(out.Get(), BaseName(f.relative), job.out, opening);
    } catch (const DestinationChanged& e) {
      report_.Message(e.what());
      outcome = Outcome::Changed;
    } catch (const PlatformError& e) {
      report_.Message(e.Explained());
      outcome = Outcome::Failed;
    }
  }

  // Whether the file open as fd is to be skipped by --only-detected (told); Failed when it
  // cannot be read.  The file is read again from its start afterwards.
  std::optional<Outcome> Detected(const std::string& name, int fd) {
    CodeAnswer answer = CodeAnswer::Unknown;
    const int error = IdentifyOpened(fd, answer);
    if (error != 0 || lseek(fd, 0, SEEK_SET) != 0) {
      report_.Message(WithReason(CannotReadFile(QuotedName(name)), error != 0 ? error : errno));
      return Outcome::Failed;
    }
    // With --gbk, GBK text is GB2312 text for gb2big; Big5 covers code page 950 already.
    const Direction direction = options_.stream.direction;
    if (answer == AnswerOf(SourceCode(direction)) ||
        (options_.stream.gbk && direction == Direction::GbToBig && answer == CodeAnswer::Gbk))
      return std::nullopt;
    report_.Message(InOtherCodeSkipped(QuotedName(name), CodeAnswerName(answer)));
    return Outcome::Skipped;
  }

  Outcome One(const Job& job, FolderCursor& folders) {
    const FileToDo& f = *job.file;
    std::optional<Outcome> outcome;
    const OpenedListed in = OpenListed(f, folders, report_);
    if (!in.fd.IsOpen()) return in.changed ? Outcome::Changed : Outcome::Failed;
    if (options_.onlyDetected)
      if (const auto skipped = Detected(f.name, in.fd.Get())) return *skipped;
    std::optional<DestinationFile> file;
    OpenDestination(job, in.folder, file, outcome);
    if (outcome) return *outcome;
    StoppableOutput out(*file, stop_);
    StreamOptions stream = options_.stream;
    // A large file borrows the threads of the budget that no worker holds, as they come free.
    std::unique_lock pipeline(pipeline_, std::defer_lock);
    if (f.st.st_size >= kLargeFile && pipeline.try_lock())
      stream.budget = &budget_;
    else
      stream.threads = 1;
    const StreamResult r = ConvertStreams(Inputs(f.name, in.fd.Get()), stream, out, report_);
    if (pipeline.owns_lock()) pipeline.unlock();
    if (stop_.load()) return Outcome::Stopped;  // the file stays as it was
    if (r.writeError) {
      report_.Message(QuotedName(job.out) + ": " + r.writeError->Explained());
      return Outcome::Failed;
    }
    if (!r.allRead) return Outcome::Failed;  // told, and the file stays as it was
    try {
      file->Commit();
    } catch (const PlatformError& e) {
      report_.Message(QuotedName(job.out) + ": " + e.Explained());
      return Outcome::Failed;
    }
    report_.FileDone();
    return Outcome::Converted;
  }

  std::vector<Job> jobs_;
  const Listing& listing_;
  int outFolder_;  // the output folder's descriptor (-1 in place)
  const BatchOptions& options_;
  Report& report_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex pipeline_;  // held by the one file that the pipeline converts
  // The run's threads: the workers' and those of the pipeline.
  ThreadBudget budget_{std::max(options_.stream.threads, 1u)};
  std::atomic<std::size_t> counts_[5] = {};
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
    const auto [at, fresh] = inputs.emplace(FileKey{f.st.st_dev, f.st.st_ino}, f.name);
    if (!options.outDir && !fresh) {
      report.Message(SameFileAs(QuotedName(f.name), QuotedName(at->second)));
      continue;
    }
    jobs.push_back({&f, options.outDir ? JoinPath(*options.outDir, f.relative) : f.name});
  }
  if (!options.outDir) return true;
  bool clear = true;
  std::map<std::string, const Job*> outputs;
  for (const Job& job : jobs) {
    const auto [at, fresh] = outputs.emplace(job.out, &job);
    if (!fresh) {
      report.Message(BothWrittenTo(QuotedName(at->second->file->name), QuotedName(job.file->name),
                                   QuotedName(job.out)));
      clear = false;
    }
    struct stat st {};
    if (stat(job.out.c_str(), &st) == 0 && inputs.count(FileKey{st.st_dev, st.st_ino}) != 0) {
      report.Message(InputIsOutput(QuotedName(job.out)));
      clear = false;
    }
  }
  if (!clear) report.Message(kNothingConverted);
  return clear;
}

}  // namespace

Listing ListFiles(const std::vector<std::string>& names, bool walk, std::optional<FolderId> skip,
                  Report& report) {
  Listing listing;
  Walker walker(listing, skip, report);
  for (const std::string& name : names) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) {
      walker.Problem(WithReason(CannotOpenFile(QuotedName(name)), errno));
    } else if (S_ISREG(st.st_mode)) {
      listing.files.push_back({name, BaseName(name), -1, "", st});
    } else if (S_ISDIR(st.st_mode) && walk) {
      // Named, so followed; the folder walked is the one opened.
      const OwnedFd fd(open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0) {
        walker.Problem(WithReason(CannotOpenFolder(QuotedName(name)), errno));
        continue;
      }
      walker.Folder(fd.Get(), name, OwnName(name), st, listing.folders.AddRoot(name, st));
    } else if (S_ISDIR(st.st_mode)) {
      walker.Problem(FolderWithoutWalk(QuotedName(name)));
    } else {
      walker.Problem(NotARegularFile(QuotedName(name)));
    }
  }
  return listing;
}

OpenedListed OpenListed(const FileToDo& f, FolderCursor& folders, Report& report) {
  OpenedListed in;
  if (f.folder < 0) {
    // Never waiting at a FIFO put in its place.
    in.fd.Reset(OpenForReading(f.name.c_str(), O_NONBLOCK | O_NOCTTY));
  } else if ((in.folder = folders.Open(f.folder)) >= 0) {
    in.fd.Reset(OpenRegularAt(in.folder, f.entry));
  }
  struct stat st {};
  if (!in.fd.IsOpen() && !ChangedSinceListing(errno)) {
    report.Message(WithReason(CannotOpenFile(QuotedName(f.name)), errno));
  } else if (!in.fd.IsOpen() || fstat(in.fd.Get(), &st) != 0 || !gbbig::SameFile(st, f.st) ||
             fcntl(in.fd.Get(), F_SETFL, fcntl(in.fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    report.Message(ChangedSinceListed(QuotedName(f.name)));
    in.changed = true;
    in.fd.Reset();
  }
  return in;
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
        report.Message(NotAFolder(QuotedName(*options.outDir)));
        return 1;
      }
      outFolder = FolderId{st.st_dev, st.st_ino};
    }
  }
  // Blocked before any thread starts, so that every thread started later has them blocked.
  StopSignalWatch watch;
  const Listing listing = ListFiles(names, options.walk, outFolder, report);
  std::vector<Job> jobs;
  if (!PlanJobs(listing, options, jobs, report)) return 1;
  OwnedFd out;
  if (options.outDir) {
    // Named, so followed as the name asks; everything below it is made relative to it.
    if (!outFolder && mkdir(options.outDir->c_str(), 0777) != 0 && errno != EEXIST) {
      report.Message(WithReason(CannotCreateFolder(QuotedName(*options.outDir)), errno));
      return 1;
    }
    out.Reset(open(options.outDir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!out.IsOpen()) {
      report.Message(WithReason(CannotOpenFolder(QuotedName(*options.outDir)), errno));
      return 1;
    }
  }
  std::int64_t total = 0;
  for (const Job& job : jobs) total += job.file->st.st_size;
  report.SetTotal(total);
  report.SetFiles(jobs.size());
  Batch batch(std::move(jobs), listing, out.Get(), options, report);
  const int stoppedBy = batch.Run(watch);
  report.Finish();
  const std::size_t converted = batch.Count(Outcome::Converted);
  const std::size_t declined = batch.Count(Outcome::Skipped);  // by --only-detected, as asked
  const std::size_t skipped = declined + batch.Count(Outcome::Changed);
  // The names and folders that could not be listed count as files that failed.
  const std::size_t failed = batch.Count(Outcome::Failed) + listing.unlisted;
  const std::size_t all = batch.Size() + listing.unlisted;
  if (stoppedBy != 0) {
    const std::size_t left = all - converted - skipped - failed;
    report.Message(Interrupted(Tally(converted, all, skipped, failed), left));
    EndBySignal(stoppedBy);
  }
  // Something was named, but nothing was converted, every file skipped or failed.
  const bool nothing =
      converted == 0 && declined == 0 && all + listing.skipped > 0;
  if (all == 0 && nothing) {
    report.Message(kNothingConverted);
  } else if (converted != all) {
    report.Message(Tally(converted, all, skipped, failed));
  }
  return failed == 0 && !nothing ? 0 : 1;
}

}  // namespace gbbig::cli
