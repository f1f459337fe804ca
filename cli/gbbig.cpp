// gbbig: converts files and streams between GB2312 and Big5 with the program's code tables.
//
// Exit status: 0 done, 1 an input could not be read, the output could not be written or an
// input is the output, 2 a wrong command line.  SIGPIPE is ignored while gbbig runs, so that a
// closed standard error never ends it half-way through a write; when the reader of the output
// goes away, gbbig ends by SIGPIPE all the same, quietly, once it has cleaned up.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch.h"
#include "cli/descriptors.h"
#include "cli/inputs.h"
#include "cli/report.h"
#include "cli/stream_convert.h"
#include "cli/threads.h"
#include "conversion/block_store.h"
#include "conversion/dest_file.h"
#include "conversion/detect.h"
#include "system/errors.h"
#include "conversion/tables.h"

namespace gbbig::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: gbbig gb2big [FILE...] [-o OUT] [--crlf] [--standard]\n"
    "       gbbig gb2big -i|-d DIR [-r] [--only-detected] [--crlf] [--standard] FILE...\n"
    "       gbbig big2gb [FILE...] [-o OUT] [--crlf] [--standard]\n"
    "       gbbig big2gb -i|-d DIR [-r] [--only-detected] [--crlf] [--standard] FILE...\n"
    "       gbbig detect [-r] [FILE...]\n"
    "       gbbig --help | --version | COMMAND --help\n";

constexpr std::string_view kHelp =
    "Convert Chinese text between GB2312 and Big5.\n"
    "\n"
    "Commands:\n"
    "  gb2big    convert GB2312 text to Big5\n"
    "  big2gb    convert Big5 text to GB2312\n"
    "  detect    name the code of each input: GB2312, Big5, UTF-8, ASCII, EUC-JP, EUC-KR or\n"
    "            unknown\n"
    "\n"
    "The inputs are read in order; with no FILE, or where FILE is -, standard input is read.\n"
    "Run 'gbbig COMMAND --help' for the options of a command.\n";

constexpr std::string_view kConvertHelp =
    "Converts every double-byte character of the inputs by the program's code table (or,\n"
    "with --standard, to the standard forms) and copies every other byte, so that the\n"
    "output has as many bytes as the input.  Line breaks are left as they are unless --crlf\n"
    "is given.  Each FILE is converted as a text of its own, one after the other: no\n"
    "character and no CR LF is joined across the end of one FILE and the start of the next.\n"
    "To convert files as one text, join them first: 'cat a.txt b.txt | gbbig gb2big'.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT  write to OUT instead of standard output (see Output)\n"
    "  -i, --in-place    convert each FILE in place (see Many files)\n"
    "  -d, --out-dir DIR write each FILE converted to DIR under its own name\n"
    "  -r, --recursive   with -i or -d: a FILE that is a folder stands for its regular files\n"
    "      --only-detected  with -i or -d: convert only the files that 'gbbig detect' calls\n"
    "                    GB2312 (gb2big) or Big5 (big2gb); the others are skipped, with a note\n"
    "      --crlf        divide the input into lines at CR LF, a lone CR or a lone LF, and end\n"
    "                    every line with CR LF, the last included\n"
    "      --standard    write every hanzi in the form that readers of the other code write,\n"
    "                    chosen by the characters around it (see Standard forms)\n"
    "  -h, --help        show this help\n"
    "\n"
    "Standard forms:\n"
    "  Without --standard every hanzi takes the form that the code table gives it, as in\n"
    "  the window program.  With --standard, gb2big writes every hanzi in the traditional\n"
    "  form that readers in Taiwan write and big2gb in the standard simplified form, and a\n"
    "  character with several counterparts is chosen by the phrase it stands in (so one\n"
    "  GB2312 character may become different Big5 characters in different words).  A hanzi\n"
    "  that has no such form in the other code is converted by the table.  The output still\n"
    "  has as many bytes as the input, and everything that is not a hanzi (ASCII, symbols,\n"
    "  line breaks, bytes that pair with nothing) is converted exactly as without\n"
    "  --standard.\n"
    "\n"
    "Output:\n"
    "  A regular file OUT is replaced only when every input was read and all of the output\n"
    "  written; until then it keeps its old content.  Where OUT has to be written in place\n"
    "  (several hard links, a folder that may not be written, a sticky folder, an owner that\n"
    "  could not be kept), the whole output is first staged in a file under $TMPDIR, and only\n"
    "  then is OUT overwritten.  Devices, FIFOs and terminals are written as the output comes.\n"
    "  OUT - is standard output, and /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N\n"
    "  are the descriptors open already: written as they are (appended to where they were\n"
    "  opened to append), as the output comes.  For descriptors \"replaced only when every\n"
    "  input was read\" does not hold.\n"
    "\n"
    "Many files:\n"
    "  With -i or -d each FILE is a unit of its own, converted through the same writer as a\n"
    "  file OUT: it is replaced only once all of its new content is written (in place where\n"
    "  it has to be, its owner, mode and links kept), so it never holds a part.  A file that\n"
    "  cannot be read or written is named in a message and left as it was; the others go\n"
    "  on.  Only regular files are taken: with -r a folder stands for the regular files at\n"
    "  every depth below it, each folder's entries in sorted order; symbolic links found\n"
    "  there are not followed, and they and other kinds of file are skipped with a note.\n"
    "  With -i a file named twice (or through a link) is converted once.  -d DIR is made if\n"
    "  it is missing (its parent is not); with -r the path below the folder named, led by\n"
    "  that folder's own name, is kept under DIR and its folders made; an existing file\n"
    "  there is replaced.  Two FILEs for one name in DIR, or a name in DIR that is one of\n"
    "  the FILEs, stop the run before anything is written.  Small files are converted side\n"
    "  by side, one on each thread; a large one on the threads of a single conversion.  On\n"
    "  a terminal the progress bar counts the files and bytes done.  SIGINT, SIGTERM, SIGHUP\n"
    "  or SIGQUIT stops the run: the file in hand is left as it was, the files done stay\n"
    "  done, a last line tells how many were converted, and gbbig ends by the signal.\n"
    "  What these forms leave to other tools:\n"
    "    files chosen by name:  find DIR -name '*.txt' -exec gbbig gb2big -i {} +\n"
    "    links into folders:    find -L DIR -type f -exec gbbig gb2big -i {} +\n"
    "    other output names:    for f in *.txt; do gbbig gb2big \"$f\" -o \"$f.big5\"; done\n"
    "    a log of each job:     find DIR -type f | parallel -X --joblog LOG gbbig gb2big -i\n"
    "\n"
    "Exit status:\n"
    "  0  every input was read and all of the output written (with --only-detected: every\n"
    "     file taken was converted or skipped)\n"
    "  1  an input could not be read (the others are still converted; a file OUT keeps its\n"
    "     old content), the output could not be written (a file OUT keeps its old content;\n"
    "     where it was being overwritten in place, the message names the staged file that\n"
    "     holds the whole output), or an input is the output descriptor (nothing written)\n"
    "     With -i or -d: 1 when any file failed or could not be found, or when the outputs\n"
    "     clash (nothing is written then).\n"
    "  2  a wrong command line\n"
    "  When the reader of the output goes away, gbbig ends quietly by SIGPIPE.\n"
    "\n"
    "Environment:\n"
    "  GBBIG_THREADS=N   the number of threads, each of which reads, converts and writes\n"
    "                    in turn; 1, everything on a single thread (at most 256; default:\n"
    "                    the processors that gbbig may run on, as its CPU affinity (taskset)\n"
    "                    and a cgroup CPU quota allow)\n";

constexpr std::string_view kDetectHelp =
    "Prints one line for each input, 'NAME: CODE' ('-: CODE' for standard input), where CODE\n"
    "is one of:\n"
    "  GB2312    simplified Chinese text (convert with gb2big)\n"
    "  Big5      traditional Chinese text (convert with big2gb)\n"
    "  UTF-8     Unicode text: no conversion of gbbig fits it\n"
    "  ASCII     no byte above 0x7F (an empty input too): every code reads it the same\n"
    "  EUC-JP    Japanese text, EUC-KR Korean text: neither command converts them\n"
    "  unknown   no code fits: binary data or another code (Shift_JIS among them)\n"
    "A short text can be read in more than one code; the answer is the likelier reading.  The\n"
    "answer never changes a byte.  Exit status 0 whatever the answers, 1 when an input could\n"
    "not be read.\n"
    "\n"
    "Options:\n"
    "  -r, --recursive   a FILE that is a folder stands for every regular file below it, each\n"
    "                    folder's entries in sorted order (symbolic links are not followed\n"
    "                    and, like other kinds of file, skipped with a note)\n"
    "  -h, --help        show this help\n";

int UsageError(std::string_view problem) {
  std::string text = "gbbig: ";
  text.append(problem);
  text += '\n';
  text.append(kUsage);
  WriteAll(2, text);
  return kExitUsage;
}

// SIGPIPE was ignored already when gbbig started: then a reader that goes away is reported as
// a failed write, as for any program started so.
bool sigpipeIgnoredAtStart = false;

// Ends the program by SIGPIPE, as a program that never ignored it ends when the reader of its
// output goes away.  Called once everything is cleaned up, with no other thread running.
void EndBySigpipe() {
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
}

// A write to an output descriptor failed for the reason error (an errno, 0 when none): ends
// the program by SIGPIPE when its reader went away, else reports "Stream write error: REASON".
void OutputFailed(int error, Report& report) {
  if (error == EPIPE && !sigpipeIgnoredAtStart) EndBySigpipe();
  report.Message(WithReason(kStreamWriteError, error));
}

// An open descriptor, written as it is: no truncation, appended to where it was opened so.
class DescriptorOutput : public Output {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}
  void Write(const std::uint8_t* data, std::size_t n) override {
    if (WriteAll(fd_, data, n)) return;
    error_ = errno;
    throw PlatformError(std::string(kStreamWriteError));
  }
  int Error() const { return error_; }  // why the failed write failed

 private:
  int fd_;
  int error_ = 0;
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

// The fresh output file while one is being written, removed when a signal ends the program.
char freshFile[4096];

// Installed only while freshFile names the file: set before, cleared after.
void RemoveFreshFileAndDie(int sig) {
  unlink(freshFile);
  signal(sig, SIG_DFL);
  raise(sig);
}

void RemoveOnSignals(const DestinationFile& file) {
  const std::string& name = file.FreshName();
  if (name.empty() || name.size() >= sizeof freshFile) return;
  std::memcpy(freshFile, name.c_str(), name.size() + 1);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    if (signal(sig, RemoveFreshFileAndDie) == SIG_IGN) signal(sig, SIG_IGN);
}

void KeepOnSignals() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    if (signal(sig, SIG_DFL) == SIG_IGN) signal(sig, SIG_IGN);
  freshFile[0] = '\0';
}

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

struct CommandLine {
  std::vector<std::string> inputs;
  std::optional<std::string> output;
  bool inPlace = false;
  std::optional<std::string> outDir;
  bool walk = false;
  bool onlyDetected = false;
  bool crlf = false;
  bool standard = false;
  bool help = false;
};

// Takes the value of the option arg at argv[i] (short spelling -X, long --NAME): what follows
// -X or --NAME= in arg, or the next argument.  False when there is none (text says so).
bool OptionValue(int argc, char** argv, int& i, std::string_view shortName,
                 std::string_view longName, std::optional<std::string>& value,
                 std::string& problem) {
  const std::string_view arg = argv[i];
  if (value) {
    problem = std::string(shortName) + " given twice";
    return false;
  }
  if (arg == shortName || arg == longName) {
    if (i + 1 >= argc) {
      problem =
          std::string(arg) + (shortName == "-d" ? " needs a folder name" : " needs a file name");
      return false;
    }
    value = argv[++i];
  } else {
    value = std::string(arg.substr(arg[1] == '-' ? longName.size() + 1 : 2));
  }
  return true;
}

bool IsOption(std::string_view arg, std::string_view shortName, std::string_view longName) {
  return arg.substr(0, 2) == shortName || arg == longName ||
         (arg.substr(0, longName.size() + 1) == std::string(longName) + "=");
}

// The combinations of options that make no sense; an error text, or nothing.
std::optional<std::string> CheckForms(bool convert, const CommandLine& cl) {
  const bool batch = cl.inPlace || cl.outDir;
  if (cl.inPlace && cl.outDir) return "-i and -d exclude each other";
  if (batch && cl.output)
    return std::string(cl.inPlace ? "-i" : "-d") + " and -o exclude each other";
  if (convert && cl.walk && !batch) return "-r needs -i or -d";
  if (cl.onlyDetected && !batch) return "--only-detected needs -i or -d";
  if (!batch) return std::nullopt;
  if (cl.inputs.empty()) return std::string(cl.inPlace ? "-i" : "-d") + " needs at least one FILE";
  for (const std::string& name : cl.inputs)
    if (name == "-")
      return std::string(cl.inPlace ? "-i" : "-d") + " takes files, not standard input";
  return std::nullopt;
}

// Parses what follows the command; returns an error text, or nothing when all is well.
std::optional<std::string> Parse(int argc, char** argv, bool convert, CommandLine& cl) {
  bool options = true;
  std::string problem;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
      cl.inputs.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help") {
      cl.help = true;
    } else if (arg == "-r" || arg == "--recursive") {
      cl.walk = true;
    } else if (convert && arg == "--crlf") {
      cl.crlf = true;
    } else if (convert && arg == "--standard") {
      cl.standard = true;
    } else if (convert && (arg == "-i" || arg == "--in-place")) {
      cl.inPlace = true;
    } else if (convert && arg == "--only-detected") {
      cl.onlyDetected = true;
    } else if (convert && IsOption(arg, "-o", "--output")) {
      if (!OptionValue(argc, argv, i, "-o", "--output", cl.output, problem)) return problem;
    } else if (convert && IsOption(arg, "-d", "--out-dir")) {
      if (!OptionValue(argc, argv, i, "-d", "--out-dir", cl.outDir, problem)) return problem;
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  if (const auto wrong = CheckForms(convert, cl)) return wrong;
  if (cl.inputs.empty()) cl.inputs.emplace_back("-");
  return std::nullopt;
}

int Detect(const CommandLine& cl, const StandardStreams& streams, Report& report) {
  if (!streams.WasOpen(1)) {
    OutputFailed(EBADF, report);
    return kExitFailure;
  }
  int status = kExitOk;
  std::vector<std::string> names;
  if (cl.walk) {
    // Folders stand for the regular files below them; every other name is read as it is.
    for (const std::string& name : cl.inputs) {
      struct stat st {};
      if (name == "-" || stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        names.push_back(name);
        continue;
      }
      const Listing listing = ListFiles({name}, true, std::nullopt, report);
      if (!listing.complete) status = kExitFailure;
      for (const FileToDo& f : listing.files) names.push_back(f.name);
    }
  }
  const Inputs inputs(cl.walk ? names : cl.inputs, streams.StdinClosed());
  for (const std::string& name : inputs.Names()) {
    const Input in = inputs.Open(name);
    CodeAnswer answer = CodeAnswer::Unknown;
    const int error = in.IsOpen() ? IdentifyOpened(in.Fd(), answer) : in.Error();
    if (error != 0) {
      report.Message(WithReason(CannotOpenFile(name), error));
      status = kExitFailure;
      continue;
    }
    if (!PrintOut(name + ": " + CodeAnswerName(answer) + "\n", streams, report))
      return kExitFailure;
  }
  return status;
}

// Converts to the file OUT; false on a failure (reported).
bool ConvertToFile(const std::string& name, const Inputs& inputs, const StreamOptions& options,
                   Report& report) {
  std::optional<DestinationFile> file;
  try {
    file.emplace(name);
  } catch (const PlatformError& e) {
    report.Message(e.Explained());
    return false;
  }
  RemoveOnSignals(*file);
  FileOutput out(*file);
  const StreamResult r = ConvertStreams(inputs, options, out, report);
  report.Finish();
  bool ok = true;
  if (r.writeError) {
    report.Message(r.writeError->Explained());  // the destination writer's message and reason
    ok = false;
  } else if (!r.allRead) {
    file->Abort();  // OUT stays as it was
    ok = false;
  } else {
    try {
      file->Commit();
    } catch (const PlatformError& e) {
      report.Message(e.Explained());
      ok = false;
    }
  }
  file.reset();
  KeepOnSignals();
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
    OutputFailed(out.Error(), report);
    return false;
  }
  // A failure that only the close shows (a file system that reports late) counts too.
  // Standard error stays open for the messages.
  if (fd != 2 && close(fd) != 0 && errno != EINTR) {
    OutputFailed(errno, report);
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
  for (const std::string& name : same) report.Message(name + ": input file is output file");
  return same.empty();
}

// The options of a conversion that every form shares.
StreamOptions ConversionOptions(Direction direction, const CommandLine& cl,
                                const RunTables& tables) {
  StreamOptions options;
  options.direction = direction;
  options.table = tables.For(direction);
  options.crlf = cl.crlf;
  options.standard = cl.standard;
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
  if (argc < 2) return UsageError("no command given");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    if (argc > 2) return UsageError("--help takes nothing after it");
    return PrintOut(std::string(kUsage) + "\n" + std::string(kHelp), streams, report)
               ? kExitOk
               : kExitFailure;
  }
  if (command == "--version") {
    if (argc > 2) return UsageError("--version takes nothing after it");
    return PrintOut("gbbig " GBBIG_VERSION "\n", streams, report) ? kExitOk : kExitFailure;
  }
  const bool detect = command == "detect";
  if (!detect && command != "gb2big" && command != "big2gb")
    return UsageError("unknown command " + std::string(command));
  CommandLine cl;
  if (const auto problem = Parse(argc, argv, !detect, cl)) return UsageError(*problem);
  if (cl.help) {
    std::string text = "Usage: gbbig " + std::string(command);
    text += detect ? " [-r] [FILE...]\n\n"
                   : " [FILE...] [-o OUT] [--crlf] [--standard]\n"
                     "       gbbig " +
                         std::string(command) +
                         " -i|-d DIR [-r] [--only-detected] [--crlf] [--standard] FILE...\n\n";
    text.append(detect ? kDetectHelp : kConvertHelp);
    return PrintOut(text, streams, report) ? kExitOk : kExitFailure;
  }
  if (detect) return Detect(cl, streams, report);
  return Convert(command == "gb2big" ? Direction::GbToBig : Direction::BigToGb, cl, streams,
                 report);
}

}  // namespace
}  // namespace gbbig::cli

int main(int argc, char** argv) {
  signal(SIGXFSZ, SIG_IGN);  // past a file-size limit a write fails (EFBIG), not the program
  return gbbig::cli::Main(argc, argv);
}
