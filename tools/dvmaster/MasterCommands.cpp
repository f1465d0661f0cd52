// dvmaster build, dump and info: the master database from its sources, and
// the file as dvetool dump and dvetool info print it, opened with the
// default key.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "data/DatabaseKey.h"
#include "engine/foundation/DVECryptoParams.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/DatabaseFiles.h"
#include "tools/dvmaster/MasterBuild.h"
#include "tools/toolframe/ToolFrame.h"

namespace dvmaster {
namespace {

using toolframe::Context;
using toolframe::Failure;
using toolframe::Registration;
using toolframe::UsageError;

// The year of the build's date defaults: the year of SOURCE_DATE_EPOCH when
// it is set, so that a reproducible build does not depend on its day.
int BuildYear() {
  // The year comes from one of two clocks. SOURCE_DATE_EPOCH is read in UTC, so the machine's time
  // zone cannot shift it: 1704067199 gives 2023 and 1704067200 gives 2024. Without the variable,
  // or with an empty one, the local year of today counts.
  std::time_t when = std::time(nullptr);
  std::tm parts{};
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(epoch, &end, 10);
    // A text with anything after its digits, a negative count or one beyond the bound fails here
    // instead of silently falling back to today's year.
    if (errno != 0 || *end != '\0' || seconds < 0 || seconds > 253402300799LL)
      throw Failure("SOURCE_DATE_EPOCH is not a count of seconds");
    when = static_cast<std::time_t>(seconds);
    gmtime_r(&when, &parts);
  } else {
    localtime_r(&when, &parts);
  }
  return parts.tm_year + 1900;
}

// Tells a missing option from one with malformed bytes, both as usage errors. An empty value is
// not refused here.
std::u16string Required(const Context& c, const char* name) {
  const std::string* value = c.Option(name);
  if (!value) throw UsageError(std::string("--") + name + " is required");
  const auto wide = platform::Utf8ToUtf16Strict(*value);
  if (!wide) throw UsageError(std::string("--") + name + " is not UTF-8");
  return *wide;
}

// Every option and the year are settled before a MasterBuild exists, so a usage error or a bad
// SOURCE_DATE_EPOCH ends the command before the build begins.
void Build(Context& c) {
  MasterBuildSettings settings;
  settings.Out = c.Arg(0);
  const std::string* source = c.Option("source");
  if (!source) throw UsageError("--source is required");
  settings.SourceDir = *source;
  settings.Parameters[u"product_build"] = {Required(c, "product-build"), std::nullopt};
  settings.Parameters[u"product_release"] = {Required(c, "product-release"), std::nullopt};
  settings.Parameters[u"product_website"] = {Required(c, "website"), std::nullopt};
  settings.Parameters[u"product_email"] = {Required(c, "email"), std::nullopt};
  // The one parameter that carries a date: Text stays empty and DateTime holds 1 January, for
  // example 45292 for 2024.
  settings.Parameters[u"new_year"] = {u"", platform::EncodeDate(BuildYear(), 1, 1)};
  try {
    MasterBuild(std::move(settings)).Run();
  } catch (const SourceError& e) {
    // A source's faults one a line: a check may name several (the texts').
    std::fprintf(stderr, "%s\n", e.what());
    // The message has already gone to stderr, so this carries only a short summary. Failures other
    // than SourceError pass through uncaught.
    throw toolframe::ReportedFailure("sources refused");
  }
}

// Dump hands this over as a callback and Info calls it directly, so both open a file with the same
// parameters.
void PutDefaultKey(dve::TDVECryptoParamsEditor& params) {
  dovra::PutDatabaseCryptoParams(params);
}

void Dump(Context& c) {
  c.Out() += dvetool::DatabaseDumpText(c.Arg(0), &PutDefaultKey);
}

// The parameters must be complete before the file is opened. crypto is declared ahead of open and
// so outlives it, which matters because open receives its address.
void Info(Context& c) {
  dve::TDVECryptoParamsEditor params;
  PutDefaultKey(params);
  const dve::TDVECryptoInfo crypto = params.GetCryptoParams();
  dvetool::OpenDatabase open(c.Arg(0), &crypto);
  dvetool::PrintDatabaseInfo(c, open);
}

void Help(Context& c) {
  toolframe::PrintHelp(c, "dvmaster", "dvmaster: the master database from its sources", 60);
}

const Registration kHelp({"help", "help", "lists the subcommands", 0, 0, {}, &Help});
// The option names must match those Build asks for, and Build itself raises the error when one of
// the five is left out.
const Registration kBuild({"build",
                           "build OUT --source DIR --product-build B --product-release R --website W --email E",
                           "builds the master database from the sources in DIR into OUT",
                           1,
                           1,
                           {"source", "product-build", "product-release", "website", "email"},
                           &Build});
const Registration kDump(
    {"dump", "dump FILE", "the database as SQL text, opened with the default key", 1, 1, {}, &Dump});
const Registration kInfo(
    {"info", "info FILE", "the header and tables of a database file, opened with the default key", 1, 1, {}, &Info});

}  // namespace
}  // namespace dvmaster
