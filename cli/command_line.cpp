#include "cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "system/io.h"
#include "system/quote.h"

namespace gbbig::cli {
namespace {

// The levels of the command line an option belongs to: before any command, and after each.
constexpr unsigned kBeforeCommand = 1;
constexpr unsigned kConvert = 2;
constexpr unsigned kDetect = 4;
constexpr unsigned kEverywhere = kBeforeCommand | kConvert | kDetect;

// What getopt_long gives for the options without a short spelling.
enum : int { kCrlf = 256, kStandard, kVocabulary, kGbk, kOnlyDetected, kVersion };

// One option: its spellings, where it belongs and what the help texts say of it.  The summary
// is the first sentence of the option's entry in packaging/gbbig.1 (a test holds them
// together), begun in lower case and without the full stop.
struct Option {
  int key;               // what getopt_long gives: the short spelling, else a code above 255
  const char* name;      // the long spelling
  const char* argument;  // the value's name in the help; null for an option without one
  unsigned levels;
  const char* summary;
};

constexpr Option kOptions[] = {
    {'o', "output", "OUT", kConvert, "write the output to OUT instead of standard output"},
    {'i', "in-place", nullptr, kConvert, "convert each FILE in place"},
    {'d', "out-dir", "DIR", kConvert,
     "write each FILE converted into the folder DIR, under its own name"},
    {'r', "recursive", nullptr, kConvert | kDetect,
     "a FILE that is a folder stands for the regular files at every depth below it"},
    {kOnlyDetected, "only-detected", nullptr, kConvert,
     "with -i or -d, convert only the files that detect calls the code converted from "
     "(Big5 covers Windows' code page 950, and gb2big --gbk takes GBK too), and skip the "
     "others with a note"},
    {kCrlf, "crlf", nullptr, kConvert,
     "divide the input into lines at CR LF, a lone CR or a lone LF, and end every line with "
     "CR LF, the last one included"},
    {kStandard, "standard", nullptr, kConvert,
     "write every hanzi in the standard form of the other side, chosen by the characters "
     "around it"},
    {kVocabulary, "vocabulary", nullptr, kConvert,
     "write the standard forms, and every term of this side's vocabulary that stands as a "
     "whole word as the other side's term; the output may then be longer or shorter than the "
     "input"},
    {kGbk, "gbk", nullptr, kConvert,
     "read and write the codes that Windows writes: gb2big converts GBK to code page 950, "
     "big2gb code page 950 to GBK"},
    {'z', "null", nullptr, kDetect,
     "end each line with a NUL byte instead of a line break, and write every name as it is"},
    {'h', "help", nullptr, kEverywhere, "print a short usage text and exit"},
    {kVersion, "version", nullptr, kEverywhere, "print the program's name and version and exit"},
};

struct CommandName {
  const char* name;
  Command command;
  const char* summary;  // as the first sentence of its entry in packaging/gbbig.1
};

constexpr CommandName kCommands[] = {
    {"gb2big", Command::GbToBig, "convert GB2312 text to Big5"},
    {"big2gb", Command::BigToGb, "convert Big5 text to GB2312"},
    {"detect", Command::Detect, "tell which code each input is in"},
};

unsigned LevelOf(Command command) {
  return command == Command::None     ? kBeforeCommand
         : command == Command::Detect ? kDetect
                                      : kConvert;
}

const CommandName* Named(std::string_view name) {
  for (const CommandName& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

const char* NameOf(Command command) {
  for (const CommandName& c : kCommands)
    if (c.command == command) return c.name;
  return "";
}

// The options of a level for getopt_long: the short ones' string and the long ones' table.
struct GetoptTable {
  std::string shortOptions;
  std::vector<option> longOptions;
};

GetoptTable TableFor(unsigned level, bool inOrder) {
  // "+": options only up to the first operand (before the command, which is that operand).
  GetoptTable t{inOrder ? "+" : "", {}};
  for (const Option& o : kOptions) {
    if ((o.levels & level) == 0) continue;
    if (o.key < 256) {
      t.shortOptions += static_cast<char>(o.key);
      if (o.argument != nullptr) t.shortOptions += ':';
    }
    t.longOptions.push_back(
        {o.name, o.argument != nullptr ? required_argument : no_argument, nullptr, o.key});
  }
  t.longOptions.push_back({nullptr, 0, nullptr, 0});
  return t;
}

// Takes a value option: false (with the problem) when it was given before.
bool TakeValue(std::optional<std::string>& value, const char* given, std::string_view spelling,
               std::string& problem) {
  if (value) {
    problem = std::string(spelling) + " given twice";
    return false;
  }
  value = given;
  return true;
}

// Takes one option that getopt_long gave; false (with the problem) when it cannot be taken.
bool Take(int key, CommandLine& cl, std::string& problem) {
  switch (key) {
    case 'h':
      cl.asks = CommandLine::Asks::Help;
      return true;
    case kVersion:
      cl.asks = CommandLine::Asks::Version;
      return true;
    case 'o':
      return TakeValue(cl.output, optarg, "-o", problem);
    case 'd':
      return TakeValue(cl.outDir, optarg, "-d", problem);
    case 'i':
      cl.inPlace = true;
      return true;
    case 'r':
      cl.walk = true;
      return true;
    case 'z':
      cl.nul = true;
      return true;
    case kCrlf:
      cl.crlf = true;
      return true;
    case kStandard:
      cl.standard = true;
      return true;
    case kVocabulary:
      cl.vocabulary = true;
      return true;
    case kGbk:
      cl.gbk = true;
      return true;
    case kOnlyDetected:
      cl.onlyDetected = true;
      return true;
    default:
      return false;  // getopt_long has said why
  }
}

// Reads the options of one level in args[0..argc) (args[0] is the program's name, for
// getopt_long's messages), from the start.  Quiet: looks only for --help and --version (the
// first of them counts) and passes over every error.  False on a wrong option (reported by
// getopt_long, or the problem set).
bool ReadOptions(int argc, char** args, unsigned level, bool inOrder, bool quiet, CommandLine& cl,
                 std::string& problem) {
  const GetoptTable t = TableFor(level, inOrder);
  opterr = quiet ? 0 : 1;
  optind = 0;  // glibc: start afresh
  for (int key; (key = getopt_long(argc, args, t.shortOptions.c_str(), t.longOptions.data(),
                                   nullptr)) != -1;) {
    if (quiet) {
      if ((key == 'h' || key == kVersion) && cl.asks == CommandLine::Asks::Run)
        Take(key, cl, problem);
      continue;
    }
    if (!Take(key, cl, problem)) return false;
    if (cl.asks != CommandLine::Asks::Run) return true;
  }
  return true;
}

// The combinations of options that make no sense; an error text, or nothing.
std::optional<std::string> CheckForms(const CommandLine& cl) {
  const bool batch = cl.inPlace || cl.outDir;
  const std::string form = cl.inPlace ? "-i" : "-d";
  if (cl.inPlace && cl.outDir) return "-i and -d exclude each other";
  if (batch && cl.output) return form + " and -o exclude each other";
  if (cl.command != Command::Detect && cl.walk && !batch) return "-r needs -i or -d";
  if (cl.onlyDetected && !batch) return "--only-detected needs -i or -d";
  if (cl.gbk && cl.vocabulary) return "--gbk and --vocabulary exclude each other";
  if (!batch) return std::nullopt;
  if (cl.inputs.empty()) return form + " needs at least one FILE";
  for (const std::string& name : cl.inputs)
    if (name == "-") return form + " takes files, not standard input";
  return std::nullopt;
}

// One reading of the whole line: the options before the command, the command, and its options
// and FILEs (in any order, "--" ending the options).  False on a wrong line (problem set where
// getopt_long has not reported it).
bool Read(std::vector<char*> args, bool quiet, CommandLine& cl, std::string& problem) {
  const int argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  if (!ReadOptions(argc, args.data(), kBeforeCommand, true, quiet, cl, problem)) return false;
  if (cl.asks != CommandLine::Asks::Run) {
    // --help before a command asks for that command's help.
    if (const CommandName* command = optind < argc ? Named(args[optind]) : nullptr)
      cl.command = command->command;
    return true;
  }
  if (optind >= argc) {
    problem = "missing command";
    return false;
  }
  const CommandName* command = Named(args[optind]);
  if (command == nullptr && !quiet) {
    problem = "unknown command " + QuotedName(args[optind]);
    return false;
  }
  // After an unknown command only --help and --version are looked for, among every option.
  if (command != nullptr) cl.command = command->command;
  std::vector<char*> rest = {args[0]};
  rest.insert(rest.end(), args.begin() + optind + 1, args.end());  // its null included
  const int n = static_cast<int>(rest.size()) - 1;
  const unsigned level = command != nullptr ? LevelOf(cl.command) : kEverywhere;
  if (!ReadOptions(n, rest.data(), level, false, quiet, cl, problem)) return false;
  if (quiet || cl.asks != CommandLine::Asks::Run) return true;
  for (int i = optind; i < n; ++i) cl.inputs.emplace_back(rest[i]);
  if (const auto wrong = CheckForms(cl)) {
    problem = *wrong;
    return false;
  }
  if (cl.inputs.empty()) cl.inputs.emplace_back("-");
  return true;
}

constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpColumn = 24;  // where the summaries start at the latest

struct Entry {
  std::string tag;
  std::string_view text;
};

// "  TAG  TEXT", the texts in a column after the widest tag (at kHelpColumn at the latest: a
// tag too wide for that stands on a line of its own) and wrapped at kHelpWidth.
std::string Entries(const std::vector<Entry>& entries) {
  std::size_t column = 0;
  for (const Entry& e : entries) column = std::max(column, 2 + e.tag.size() + 2);
  column = std::min(column, kHelpColumn);
  std::string out;
  for (const Entry& e : entries) {
    std::string line = "  " + e.tag;
    if (line.size() + 2 > column) {
      out += line + '\n';
      line.clear();
    }
    line.resize(column, ' ');
    bool lineEmpty = true;
    for (std::size_t at = 0; at < e.text.size();) {
      const std::size_t end = std::min(e.text.find(' ', at), e.text.size());
      const std::string_view word = e.text.substr(at, end - at);
      if (!lineEmpty && line.size() + 1 + word.size() > kHelpWidth) {
        out += line + '\n';
        line.assign(column, ' ');
        lineEmpty = true;
      }
      if (!lineEmpty) line += ' ';
      line += word;
      lineEmpty = false;
      at = end + 1;
    }
    out += line + '\n';
  }
  return out;
}

std::string OptionEntries(unsigned level) {
  std::vector<Entry> entries;
  for (const Option& o : kOptions) {
    if ((o.levels & level) == 0) continue;
    std::string tag = o.key < 256 ? std::string{'-', static_cast<char>(o.key), ',', ' '} : "    ";
    tag += "--";
    tag += o.name;
    if (o.argument != nullptr) tag += std::string("=") + o.argument;
    entries.push_back({tag, o.summary});
  }
  return Entries(entries);
}

std::string Usage(Command command) {
  std::string text;
  for (const CommandName& c : kCommands) {
    if (command != Command::None && command != c.command) continue;
    const std::string lead = std::string(text.empty() ? "Usage: " : "       ") + "gbbig ";
    if (c.command == Command::Detect) {
      text += lead + "detect [-r] [-z] [FILE...]\n";
      continue;
    }
    // The choice of forms goes on a line of its own, under the command's first option.
    const std::string under(lead.size() + std::strlen(c.name), ' ');
    text += lead + c.name + " [FILE...] [-o OUT] [--crlf]\n" + under +
            " [--standard | --vocabulary] [--gbk]\n";
    text += "       gbbig " + std::string(c.name) + " -i|-d DIR [-r] [--only-detected] [--crlf]\n" +
            under + " [--standard | --vocabulary] [--gbk] FILE...\n";
  }
  if (command == Command::None) text += "       gbbig --help | --version | COMMAND --help\n";
  return text;
}

constexpr std::string_view kMore =
    "The inputs are read in order; with no FILE, or where FILE is -, standard input\n"
    "is read.  'gbbig COMMAND --help' tells the options of a command, and 'man gbbig'\n"
    "the whole of gbbig.\n";

constexpr std::string_view kConvertText =
    "Every double-byte character of the inputs is converted by the program's code\n"
    "table (or, with --standard, to the standard forms) and every other byte is\n"
    "copied, so that the output has as many bytes as the input.  With --vocabulary\n"
    "terms are replaced too, so that the output may be longer or shorter than the\n"
    "input, and every byte outside the hanzi converts as without it.  Each FILE is\n"
    "converted as a text of its own: no character and no CR LF is joined across the\n"
    "end of one FILE and the start of the next.  To convert files as one text, join\n"
    "them first: 'cat a.txt b.txt | gbbig gb2big'.  OUT - is standard output, and\n"
    "/dev/stdout, /dev/fd/N and the like are the descriptors open already.  How OUT\n"
    "and the files of -i and -d are replaced, which files -r takes, the standard\n"
    "forms and the vocabulary: see 'man gbbig'.\n";

constexpr std::string_view kDetectText =
    "Prints one line for each input, 'NAME: CODE' ('-: CODE' for standard input),\n"
    "where CODE is GB2312, GBK (GB2312 with characters that only GBK has, which\n"
    "gb2big --gbk takes), Big5 (Windows' code page 950 included), UTF-8, ASCII (no\n"
    "byte above 0x7F), EUC-JP or EUC-KR (Japanese or Korean text, which neither\n"
    "conversion takes) or unknown.  On a terminal a NAME with control bytes or bytes\n"
    "that are no character is quoted as ls quotes it; elsewhere it is written as it\n"
    "is.  Exit status 0 whatever the answers, 1 when an input could not be read.\n";

constexpr std::string_view kThreadsText =
    "the number of threads, from 1 to 256, each of which reads, converts and writes in turn";

constexpr std::string_view kThreadsMore =
    "Unset or empty, GBBIG_THREADS stands for the processors that gbbig may run on\n"
    "(its CPU affinity and cgroup quota); any other value is an error.\n";

}  // namespace

std::optional<CommandLine> ReadCommandLine(int argc, char** argv) {
  // getopt_long's messages name the program as args[0] does.
  static char program[] = "gbbig";
  std::vector<char*> args = {program};
  args.insert(args.end(), argv + 1, argv + argc);
  CommandLine asked;
  std::string passedOver;
  Read(args, true, asked, passedOver);
  if (asked.asks != CommandLine::Asks::Run) return asked;
  CommandLine cl;
  std::string problem;
  if (Read(args, false, cl, problem)) return cl;
  std::string text;
  if (!problem.empty()) text = "gbbig: " + problem + "\n";
  text += "Try 'gbbig ";
  if (cl.command != Command::None) text += std::string(NameOf(cl.command)) + " ";
  text += "--help' for more information.\n";
  WriteAll(2, text);
  return std::nullopt;
}

std::string HelpText(Command command) {
  std::string text = Usage(command) + "\n";
  if (command == Command::None) {
    std::vector<Entry> commands;
    for (const CommandName& c : kCommands) commands.push_back({c.name, c.summary});
    text += "Convert Chinese text between GB2312 and Big5.\n\nCommands:\n" + Entries(commands);
    text += "\nOptions:\n" + OptionEntries(kBeforeCommand);
    text += "\nExit status:\n" +
            Entries({{"0", "every input was read and all output was written"},
                     {"1", "an input could not be read, or the output could not be written"},
                     {"2", "the command line or GBBIG_THREADS is wrong"}});
    return text + "\n" + std::string(kMore);
  }
  for (const CommandName& c : kCommands)
    if (c.command == command) {
      text += static_cast<char>(std::toupper(static_cast<unsigned char>(c.summary[0])));
      text += c.summary + 1;
    }
  text += ".\n\n";
  text += command == Command::Detect ? kDetectText : kConvertText;
  text += "\nOptions:\n" + OptionEntries(LevelOf(command));
  if (command == Command::Detect) return text;
  text += "\nEnvironment:\n" + Entries({{"GBBIG_THREADS=N", kThreadsText}});
  return text + std::string(kThreadsMore);
}

std::optional<std::string> ThreadsSettingProblem() {
  const char* setting = std::getenv("GBBIG_THREADS");
  if (setting == nullptr || *setting == '\0') return std::nullopt;
  std::string_view digits = setting;
  bool number = true;
  for (const char c : digits) number &= c >= '0' && c <= '9';
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (number && digits.size() <= 3) {
    const int n = std::atoi(std::string(digits).c_str());
    if (n >= 1 && n <= 256) return std::nullopt;
  }
  return "invalid GBBIG_THREADS value " + QuotedName(setting) + ": not a number from 1 to 256";
}

}  // namespace gbbig::cli
