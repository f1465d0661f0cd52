/*
 * Turns a command line into one call of a registered command, and that call's outcome into output
 * and an exit code. Registration objects fill one shared list; Main looks the subcommand up there,
 * sorts the other words into positional arguments and options, checks them against the command's
 * rules and hands them over in a Context. The command collects its text in the Context's buffers,
 * which Main writes after a normal return or a ReportedFailure; any other standard exception drops
 * them.
 */
#include "tools/toolframe/ToolFrame.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

namespace toolframe {
namespace {

// The list is built on the first call, so a static Registration in another source file can add to
// it whatever order the files are initialised in.
std::vector<Command>& MutableCommands() {
  static std::vector<Command> commands;
  return commands;
}

int Usage(const Tool& tool, const char* detail, const Command* command) {
  if (command) {
    std::fprintf(stderr, "usage: %s %s", tool.name, command->usage);
  } else {
    std::fprintf(stderr, "usage: %s SUBCOMMAND [ARGS] [--OPTION VALUE] (%s help lists them)", tool.name, tool.name);
  }
  if (detail && *detail) std::fprintf(stderr, " (%s)", detail);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

Registration::Registration(Command command) {
  MutableCommands().push_back(std::move(command));
}

const std::vector<Command>& Commands() {
  return MutableCommands();
}

// The UsageError reaches Main, which answers with the command's usage line and exit code 2.
const std::string& Context::Arg(size_t i) const {
  if (i >= FPositional.size()) throw UsageError("missing argument");
  return FPositional[i];
}

const std::string* Context::Option(const std::string& name) const {
  auto it = FOptions.find(name);
  return it == FOptions.end() ? nullptr : &it->second;
}

const std::vector<std::string>* Context::OptionValues(const std::string& name) const {
  auto it = FMultiOptions.find(name);
  return it == FMultiOptions.end() ? nullptr : &it->second;
}

// Reads to the end once and keeps the text, so later calls return the same string.
const std::string& Context::Input() {
  if (!FInputRead) {
    constexpr size_t kMax = std::numeric_limits<int32_t>::max();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
      // Tested before the append, so FInput never grows past the limit.
      if (FInput.size() + n > kMax) throw Failure("standard input is larger than 2147483647 bytes");
      FInput.append(buf, n);
    }
    if (std::ferror(stdin)) throw Failure("cannot read standard input");
    FInputRead = true;
  }
  return FInput;
}

int Main(const Tool& tool, int argc, char** argv) {
  if (argc < 2) return Usage(tool, "no subcommand", nullptr);
  const Command* command = nullptr;
  // The search runs on after a match: of two commands with one name, the later registered is
  // taken.
  for (const auto& c : Commands())
    if (std::strcmp(c.name, argv[1]) == 0) command = &c;
  if (!command) return Usage(tool, "unknown subcommand", nullptr);

  // Positional arguments first, then --name value pairs ("name:N" in the
  // command's list: --name takes N values; "name:0" is a flag without value).
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::map<std::string, std::vector<std::string>> multiOptions;
  int i = 2;
  for (; i < argc && std::strncmp(argv[i], "--", 2) != 0; ++i) positional.emplace_back(argv[i]);
  while (i < argc) {
    if (std::strncmp(argv[i], "--", 2) != 0) return Usage(tool, "positional argument after options", command);
    const std::string name = argv[i] + 2;
    // -1 marks a name the command doesn't list; an entry "x" gives 1, "x:0" gives 0 and "x:2"
    // gives 2.
    int arity = -1;
    for (const auto& o : command->options) {
      const size_t colon = o.find(':');
      if (o.substr(0, colon) == name) arity = colon == std::string::npos ? 1 : std::atoi(o.c_str() + colon + 1);
    }
    if (arity < 0) return Usage(tool, ("unknown option --" + name).c_str(), command);
    // i + arity is the index of the last value: with argc 5 and i 3, one value fits (4) and two
    // don't (5). Values aren't tested for a leading "--", so such a word is taken as a value.
    if (i + arity >= argc) return Usage(tool, ("missing value for --" + name).c_str(), command);
    if (options.count(name) || multiOptions.count(name))
      return Usage(tool, ("repeated option --" + name).c_str(), command);
    if (arity == 0) {
      options[name] = std::string();
    } else if (arity == 1) {
      options[name] = argv[i + 1];
    } else {
      multiOptions[name].assign(argv + i + 1, argv + i + 1 + arity);
    }
    i += 1 + arity;
  }
  if (positional.size() < command->minArgs) return Usage(tool, "missing argument", command);
  if (positional.size() > command->maxArgs) return Usage(tool, "too many arguments", command);

  Context context(std::move(positional), std::move(options), std::move(multiOptions));
  bool reportedFailure = false;
  try {
    if (tool.run) {
      tool.run(*command, context);
    } else {
      command->run(context);
    }
  } catch (const ReportedFailure&) {
    // Caught ahead of std::exception, its base, so that control goes on to write the buffers.
    reportedFailure = true;
  } catch (const UsageError& e) {
    return Usage(tool, e.what(), command);
  } catch (const std::exception& e) {
    // The whole message as one line; nothing on standard output.
    std::string line = e.what();
    for (char& ch : line)
      if (ch == '\n' || ch == '\r') ch = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }
  const std::string& out = context.Out();
  if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
  // Buffered output may fail only when flushed, so this too decides the exit code.
  if (std::fflush(stdout) != 0) return 1;
  const std::string& err = context.Err();
  if (!err.empty()) std::fwrite(err.data(), 1, err.size(), stderr);
  return reportedFailure ? 1 : 0;
}

void PrintHelp(Context& context, const char* tool, const char* title, size_t column) {
  context.Print(title);
  context.Print("");
  for (const auto& cmd : Commands()) {
    std::string line = "  ";
    line += tool;
    line += ' ';
    line += cmd.usage;
    while (line.size() < column) line += ' ';
    line += "  ";
    line += cmd.summary;
    context.Print(line);
  }
}

}  // namespace toolframe
