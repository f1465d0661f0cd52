// The frame a workbench tool's subcommands run in: argument rules, buffered
// output and exit codes (0 success, 1 operation failure, 2 usage).
#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolframe {

// A usage error: exit 2 with a short usage line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An operation failure outside the engine or container: exit 1 with this
// message.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure whose report is the subcommand's own output: exit 1 with the
// output written and nothing on standard error.
class ReportedFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Context {
 public:
  Context(std::vector<std::string> positional, std::map<std::string, std::string> options,
          std::map<std::string, std::vector<std::string>> multiOptions = {})
      : FPositional(std::move(positional)), FOptions(std::move(options)), FMultiOptions(std::move(multiOptions)) {}

  // Positional arguments after the subcommand name.
  const std::vector<std::string>& Args() const { return FPositional; }
  const std::string& Arg(size_t i) const;
  // The value of --name, or nullptr.
  const std::string* Option(const std::string& name) const;
  // The values of an option that takes several, or nullptr.
  const std::vector<std::string>* OptionValues(const std::string& name) const;

  // All of standard input (at most 2^31 - 1 bytes).
  const std::string& Input();
  // Written to standard output only when the subcommand ends normally.
  std::string& Out() { return FOut; }
  void Print(const std::string& line) { FOut += line + "\n"; }
  // Written to standard error after the output, when the subcommand ends
  // normally or with a ReportedFailure: findings beside an output that is
  // data (a dump's SQL text).
  void PrintError(const std::string& line) { FErr += line + "\n"; }
  const std::string& Err() const { return FErr; }

 private:
  std::vector<std::string> FPositional;
  std::map<std::string, std::string> FOptions;
  std::map<std::string, std::vector<std::string>> FMultiOptions;
  std::string FInput;
  bool FInputRead = false;
  std::string FOut;
  std::string FErr;
};

struct Command {
  const char* name;
  const char* usage;    // e.g. "crc TEXT"
  const char* summary;  // one line for help
  size_t minArgs;
  size_t maxArgs;
  // Option names allowed, without "--"; "name:N" takes N values, "name:0"
  // none (a flag: Option gives the empty text).
  std::vector<std::string> options;
  void (*run)(Context&);
};

// Each command file registers its commands with a static Registration.
class Registration {
 public:
  explicit Registration(Command command);
};

// The registered commands, in registration order.
const std::vector<Command>& Commands();

// What a tool adds to the frame.
struct Tool {
  const char* name;  // in usage lines: "usage: NAME ..."
  // Runs one command inside the tool's own set-up (the engine's units, for
  // instance); its exceptions end the tool as the frame's own do. Null runs
  // the command as it is.
  void (*run)(const Command& command, Context& context);
};

// The whole tool: dispatch, argument rules, output and the exit code.
int Main(const Tool& tool, int argc, char** argv);

// The help listing: TITLE, a blank line, then "  TOOL USAGE" padded to
// COLUMN characters, two spaces and the summary, a line a command.
void PrintHelp(Context& context, const char* tool, const char* title, size_t column);

}  // namespace toolframe
