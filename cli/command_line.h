// gbbig's command line: its commands and options, read as getopt_long reads them, and the
// help texts, whose option lists are made from the same table as the reading.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gbbig::cli {

enum class Command { None, GbToBig, BigToGb, Detect };

struct CommandLine {
  Command command = Command::None;
  // --help or --version, whichever comes first, wins over everything else on the line.
  enum class Asks { Run, Help, Version } asks = Asks::Run;
  std::vector<std::string> inputs;  // "-" alone when no FILE is given
  std::optional<std::string> output;
  bool inPlace = false;
  std::optional<std::string> outDir;
  bool walk = false;
  bool onlyDetected = false;
  bool crlf = false;
  bool standard = false;
  bool vocabulary = false;  // the standard forms and the other side's terms
  bool gbk = false;  // the superset codes: GBK and code page 950
  bool nul = false;  // detect: lines end with NUL
};

// Reads the command line as main received it.  A wrong one is reported on standard error in
// one line (getopt's own for the options), followed by "Try 'gbbig --help' for more
// information." (or 'gbbig COMMAND --help' after a command); then there is nothing.
std::optional<CommandLine> ReadCommandLine(int argc, char** argv);

// The help text of a command; Command::None: of gbbig as a whole.
std::string HelpText(Command command);

// A GBBIG_THREADS that is set and not empty must be a number from 1 to 256 (empty stands for
// unset).  The message for a wrong one, or nothing.
std::optional<std::string> ThreadsSettingProblem();

}  // namespace gbbig::cli
