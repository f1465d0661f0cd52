// dvfixture: the test database of the benchmarks, the screenshots and the
// start-up goal, from the master database.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/DateTime.h"
#include "tools/dvfixture/Fixture.h"
#include "tools/toolframe/ToolFrame.h"

namespace {

using toolframe::Context;
using toolframe::UsageError;

// A decimal number of at most max, all of text.
uint64_t Whole(const std::string& text, const char* option, uint64_t max) {
  // Only digits may pass, because strtoull by itself also takes leading blanks and a sign: "-1"
  // would come back as 18446744073709551615. An empty text would give 0 without an error.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError(std::string("--") + option + " takes a whole number");
  // strtoull sets errno on overflow but does not clear it. For the seed max is UINT64_MAX, so n >
  // max cannot be true and errno alone tells 18446744073709551616 from the largest seed.
  errno = 0;
  const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || n > max) throw UsageError(std::string("--") + option + " is too large");
  return n;
}

// YYYY-MM-DD.
double Day(const std::string& text) {
  int y = 0, m = 0, d = 0;
  // Takes a character left after the day. A count of 3 thus means that nothing follows the three
  // numbers, while "2026-3-01x", also ten characters long, gives 4.
  char tail = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || y < 1900 || y > 9999 ||
      m < 1 || m > 12 || d < 1 || d > platform::DaysInAMonth(y, m))
    throw UsageError("--today takes a day written YYYY-MM-DD");
  return platform::EncodeDate(y, m, d);
}

void Make(Context& c) {
  dvfixture::FixtureSettings s;
  s.Master = c.Arg(0);
  s.Out = c.Arg(1);
  const std::string* seed = c.Option("seed");
  if (!seed) throw UsageError("--seed is required");
  s.Seed = Whole(*seed, "seed", UINT64_MAX);
  if (const std::string* records = c.Option("records"))
    s.Records = static_cast<int32_t>(Whole(*records, "records", 1000000));
  // The default is a fixed day and not the clock's, so the same command gives the same database
  // whenever it runs.
  s.Today = Day(c.Option("today") ? *c.Option("today") : std::string("2026-03-01"));
  if (const std::string* covers = c.Option("covers")) s.Covers = *covers;
  if (const std::string* password = c.Option("covers-password")) s.CoversPassword = *password;
  // Both or neither; an option given with an empty text counts as missing.
  if (s.Covers.empty() != s.CoversPassword.empty()) throw UsageError("--covers and --covers-password go together");
  try {
    dvfixture::MakeFixture(s);
  } catch (const toolframe::Failure&) {
    // A Failure goes on unchanged; other exceptions, such as the std::runtime_error of
    // MakeFixture, become a Failure with the same message.
    throw;
  } catch (const std::exception& e) {
    throw toolframe::Failure(e.what());
  }
}

void Help(Context& c) {
  toolframe::PrintHelp(c, "dvfixture", "dvfixture: the test database from the master database", 60);
}

const toolframe::Registration kHelp({"help", "help", "lists the subcommands", 0, 0, {}, &Help});
// The tool's one command, which its calls do not name.
constexpr char kMakeName[] = "make";
const toolframe::Registration kMake({kMakeName,
                                     "MASTER OUT --seed N [--records R] [--today YYYY-MM-DD] "
                                     "[--covers CONTAINER --covers-password PASSWORD]",
                                     "copies MASTER to OUT with R records (10000) per module and mode, "
                                     "one book, disc and film in ten with a cover in CONTAINER",
                                     2,
                                     2,
                                     {"seed", "records", "today", "covers", "covers-password"},
                                     &Make});

void RunInEngine(const toolframe::Command& command, Context& context) {
  // The engine's scope encloses the whole run of the command, so databases that the command opens
  // and closes have the engine around them.
  dve::TDVEEngineScope engine;
  command.run(context);
}

}  // namespace

int main(int argc, char** argv) {
  // "dvfixture MASTER OUT ..." runs the command; "dvfixture help" lists it.
  std::vector<char*> args(argv, argv + argc);
  // A string of its own, because args holds pointers to writable characters; it has to live until
  // toolframe::Main returns.
  std::string make = kMakeName;
  // "dvfixture M O --seed 1" becomes "dvfixture make M O --seed 1". A call without arguments
  // becomes "make" too and is answered as a make that lacks its arguments.
  if (argc < 2 || std::string(argv[1]) != "help") args.insert(args.begin() + 1, make.data());
  return toolframe::Main({"dvfixture", &RunInEngine}, static_cast<int>(args.size()), args.data());
}
