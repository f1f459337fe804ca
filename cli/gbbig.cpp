// gbbig: converts files and streams between GB2312 and Big5 with the program's code tables.
//
// Exit status: 0 done, 1 an input could not be read, the output could not be written or an
// input is the output, 2 a wrong command line or GBBIG_THREADS.  SIGPIPE is ignored while gbbig
// runs, so that a closed standard error never ends it half-way through a write; when the reader
// of the output goes away, gbbig ends by SIGPIPE all the same, quietly, once it has cleaned up.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/inputs.h"
#include "cli/report.h"
#include "cli/stream_convert.h"
#include "cli/threads.h"
#include "conversion/block_store.h"
#include "conversion/dest_file.h"
#include "conversion/detect.h"
#include "conversion/tables.h"
#include "system/errors.h"
#include "system/io.h"
#include "system/signals.h"
#include "system/quote.h"

namespace gbbig::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// SIGPIPE was ignored already when gbbig started: then a reader that goes away is reported as
// a failed write, as for any program started so.
bool sigpipeIgnoredAtStart = false;

// A write to an output descriptor failed for the reason error (an errno): ends the program by
// SIGPIPE when its reader went away, as a program that never ignored it ends (called once
// everything is cleaned up, with no other thread running), else reports "Stream write error:
// REASON".
void OutputFailed(int error, Report& report) {
  if (error == EPIPE && !sigpipeIgnoredAtStart) EndBySignal(SIGPIPE);
  report.Message(WithReason(kStreamWriteError, error));
}

// An open descriptor, written as it is: no truncation, appended to where it was opened so.
class DescriptorOutput : public Output {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}
  void Write(const std::uint8_t* data, std::size_t n) override {
    if (!WriteAll(fd_, data, n)) throw PlatformError(std::string(kStreamWriteError), errno);
  }

 private:
  int fd_;
};

class FileOutput : public Output {
 public:
  explicit FileOutput(DestinationFile& file) : file_(file) {}
  void Write(const std::uint8_t* data, std::size_t n) override { file_.Write(data, n); }

 private:
  DestinationFile& file_;
};

class StderrMessages : public MessageSink {
 public:
  explicit StderrMessages(Report& report) : report_(report) {}
  void ShowMessage(std::string_view text) override { report_.Message(text); }

 private:
  Report& report_;
};

// The code tables for one run: loaded (a failure shown as a message) and released by scope.
class RunTables {
 public:
  explicit RunTables(MessageSink& messages) { LoadTables(EmbeddedBlocks(), messages, tables_); }
  ~RunTables() { ReleaseTables(EmbeddedBlocks(), tables_); }
  RunTables(const RunTables&) = delete;
  RunTables& operator=(const RunTables&) = delete;
  // The direction's table; null when it could not be loaded.
  const std::uint8_t* For(Direction d) const { return TableFor(tables_, d); }

 private:
  LoadedTables tables_;
};

// Standard input, output and error that are closed at start are noted, and /dev/null takes
// their place so that no file opened later gets their numbers.
struct StandardStreams {
  bool closed[3] = {false, false, false};
  bool StdinClosed() const { return closed[0]; }
  // Whether fd was open when the program started; asked before gbbig opens anything itself.
  bool WasOpen(int fd) const { return fd <= 2 ? !closed[fd] : fcntl(fd, F_GETFD) != -1; }
};

StandardStreams ReserveStandardStreams() {
  StandardStreams s;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    s.closed[fd] = true;
    // The lowest free number: the lower ones are open by now, so it is fd.
    open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
  return s;
}

// Prints to standard output; false on a failure (reported).
bool PrintOut(std::string_view s, const StandardStreams& streams, Report& report) {
  if (streams.WasOpen(1) && WriteAll(1, s)) return true;
  OutputFailed(streams.WasOpen(1) ? errno : EBADF, report);
  return false;
}

int Detect(const CommandLine& cl, const StandardStreams& streams, Report& report) {
  if (!streams.WasOpen(1)) {
    OutputFailed(EBADF, report);
    return kExitFailure;
  }
  int status = kExitOk;
  const bool onTerminal = isatty(1) == 1;
  // Prints the code of the input open as fd, named name; false when the output failed.
  const auto tell = [&](const std::string& name, int fd) {
    CodeAnswer answer = CodeAnswer::Unknown;
    if (const int error = IdentifyOpened(fd, answer)) {
      report.Message(WithReason(CannotReadFile(QuotedName(name)), error));
      status = kExitFailure;
      return true;
    }
    // As ls shows names: quoted where needed on a terminal, as they are for a program.
    const std::string shown = cl.nul || !onTerminal ? name : ShownName(name);
    return PrintOut(shown + ": " + CodeAnswerName(answer) + (cl.nul ? '\0' : '\n'), streams,
                    report);
  };
  // With -r a folder stands for the regular files listed below it, each opened again as the
  // entry of its folder with no link followed (one changed since it was listed is skipped with
  // a note); every other name is read as it is, links followed as named.
  std::vector<std::optional<Listing>> walked(cl.inputs.size());
  for (std::size_t i = 0; cl.walk && i < cl.inputs.size(); ++i) {
    const std::string& name = cl.inputs[i];
    struct stat st {};
    if (name == "-" || stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    walked[i] = ListFiles({name}, true, std::nullopt, report);
    if (!walked[i]->complete) status = kExitFailure;
  }
  const Inputs inputs(cl.inputs, streams.StdinClosed());
  for (std::size_t i = 0; i < cl.inputs.size(); ++i) {
    if (walked[i]) {
      FolderCursor folders(walked[i]->folders);  // the files of one folder come together
      for (const FileToDo& f : walked[i]->files) {
        const OpenedListed in = OpenListed(f, folders, report);
        if (!in.fd.IsOpen()) {
          if (!in.changed) status = kExitFailure;
        } else if (!tell(f.name, in.fd.Get())) {
          return kExitFailure;
        }
      }
      continue;
    }
    const std::string& name = cl.inputs[i];
    const Input in = inputs.Open(name);
    if (!in.IsOpen()) {
      report.Message(WithReason(CannotOpenFile(QuotedName(name)), in.Error()));
      status = kExitFailure;
    } else if (!tell(name, in.Fd())) {
      return kExitFailure;
    }
  }
  return status;
}

// Converts to the file OUT; false on a failure (reported).
bool ConvertToFile(const std::string& name, const Inputs& inputs, const StreamOptions& options,
                   Report& report) {
  // The writer's fresh or staged file goes when a stop signal ends the program meanwhile.
  const RemoveOnStopSignals removal;
  std::optional<DestinationFile> file;
  try {
    DestinationOptions opening;
    opening.quoteNames = true;
    file.emplace(name, opening);
  } catch (const PlatformError& e) {
    report.Message(e.Explained());
    return false;
  }
  FileOutput out(*file);
  const StreamResult r = ConvertStreams(inputs, options, out, report);
  report.Finish();
  bool ok = true;
  if (r.writeError) {
    report.Message(QuotedName(name) + ": " + r.writeError->Explained());  // the writer's message and reason
    ok = false;
  } else if (!r.allRead) {
    file->Abort();  // OUT stays as it was
    ok = false;
  } else {
    try {
      file->Commit();
    } catch (const PlatformError& e) {
      report.Message(QuotedName(name) + ": " + e.Explained());
      ok = false;
    }
  }
  file.reset();
  return ok;
}

// Converts to an open descriptor (standard output, or one that -o names); false on a failure
// (reported).
bool ConvertToDescriptor(int fd, const Inputs& inputs, const StreamOptions& options,
                         Report& report) {
  DescriptorOutput out(fd);
  const StreamResult r = ConvertStreams(inputs, options, out, report);
  report.Finish();
  if (r.writeError) {
    OutputFailed(r.writeError->Error(), report);
    return false;
  }
  // A failure that only the close shows (a file system that reports late) counts too.
  // Standard error stays open for the messages.
  if (const int error = fd != 2 ? CloseReporting(fd) : 0) {
    OutputFailed(error, report);
    return false;
  }
  return r.allRead;
}

// The checks before an open descriptor is written: that it was open at start, and that it is
// none of the inputs (which would then grow without end, or be overwritten while read).
// False on a failure (reported).
bool DescriptorMayBeWritten(int fd, const Inputs& inputs, const StandardStreams& streams,
                            Report& report) {
  if (!streams.WasOpen(fd)) {
    OutputFailed(EBADF, report);
    return false;
  }
  const std::vector<std::string> same = inputs.NamesOfFile(fd);
  for (const std::string& name : same) report.Message(InputIsOutput(QuotedName(name)));
  return same.empty();
}

// The options of a conversion that every form shares.
StreamOptions ConversionOptions(Direction direction, const CommandLine& cl,
                                const RunTables& tables) {
  StreamOptions options;
  options.direction = direction;
  options.table = cl.gbk ? SupersetTable(direction) : tables.For(direction);
  options.gbk = cl.gbk;
  options.crlf = cl.crlf;
  options.standard = cl.standard || cl.vocabulary;
  options.vocabulary = cl.vocabulary;
  options.threads = ThreadCount();
  return options;
}

// Each file converted in place or into the output folder.
int ConvertEach(Direction direction, const CommandLine& cl, Report& report) {
  StderrMessages messages(report);
  const RunTables tables(messages);
  BatchOptions options;
  options.stream = ConversionOptions(direction, cl, tables);
  if (options.stream.table == nullptr) return kExitFailure;
  options.outDir = cl.outDir;
  options.walk = cl.walk;
  options.onlyDetected = cl.onlyDetected;
  options.workers = options.stream.threads;  // the count asked for once
  return ConvertFiles(cl.inputs, options, report);
}

int Convert(Direction direction, const CommandLine& cl, const StandardStreams& streams,
            Report& report) {
  if (cl.inPlace || cl.outDir) return ConvertEach(direction, cl, report);
  const Inputs inputs(cl.inputs, streams.StdinClosed());
  // Standard output, a descriptor that -o names, or else (nullopt) the file OUT.
  const std::optional<int> fd = cl.output ? OutputDescriptorNamed(*cl.output) : 1;
  if (fd) {
    if (!DescriptorMayBeWritten(*fd, inputs, streams, report)) return kExitFailure;
    report.NoBarOnOutput(*fd);
    WidenPipe(*fd);
  }
  StderrMessages messages(report);
  const RunTables tables(messages);
  const StreamOptions options = ConversionOptions(direction, cl, tables);
  report.SetTotal(inputs.KnownTotalSize());
  const bool ok = fd ? ConvertToDescriptor(*fd, inputs, options, report)
                     : ConvertToFile(*cl.output, inputs, options, report);
  return ok && options.table != nullptr ? kExitOk : kExitFailure;
}

int Main(int argc, char** argv) {
  sigpipeIgnoredAtStart = signal(SIGPIPE, SIG_IGN) == SIG_IGN;
  const StandardStreams streams = ReserveStandardStreams();
  Report report;
  const std::optional<CommandLine> cl = ReadCommandLine(argc, argv);
  if (!cl) return kExitUsage;
  if (cl->asks != CommandLine::Asks::Run) {
    const std::string text = cl->asks == CommandLine::Asks::Help ? HelpText(cl->command)
                                                                 : "gbbig " GBBIG_VERSION "\n";
    return PrintOut(text, streams, report) ? kExitOk : kExitFailure;
  }
  if (const auto problem = ThreadsSettingProblem()) {
    report.Message(*problem);
    return kExitUsage;
  }
  if (cl->command == Command::Detect) return Detect(*cl, streams, report);
  return Convert(cl->command == Command::GbToBig ? Direction::GbToBig : Direction::BigToGb, *cl,
                 streams, report);
}

}  // namespace
}  // namespace gbbig::cli

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");  // which bytes of a name are characters that can be shown
  signal(SIGXFSZ, SIG_IGN);  // past a file-size limit a write fails (EFBIG), not the program
  return gbbig::cli::Main(argc, argv);
}
