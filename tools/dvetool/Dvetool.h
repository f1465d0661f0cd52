// What every dvetool subcommand shares: the command frame (exit 1 also for
// engine failures) and strict argument parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/foundation/DVECrypto.h"
#include "tools/toolframe/ToolFrame.h"

namespace dvetool {

// The shared command frame, under the tool's own names.
using toolframe::Command;
using toolframe::Commands;
using toolframe::Context;
using toolframe::Failure;
using toolframe::Registration;
using toolframe::ReportedFailure;
using toolframe::UsageError;

// A name of the command line and the value it stands for; Lookup finds a
// name's value or raises a usage error naming what was looked for.
template <class Value>
struct Named {
  const char* name;
  Value value;
};

template <class Value, size_t N>
Value Lookup(const Named<Value> (&table)[N], const std::string& name, const char* what) {
  for (const auto& entry : table)
    if (name == entry.name) return entry.value;
  throw UsageError(std::string("unknown ") + what + " " + name);
}

// The database settings of an ALGORITHM MODE PASSWORD triple (the value
// names craRijndael_128, acmCBC, ...); the names of stored values.
dve::TDVECryptoInfo CryptoInfoFromNames(const std::string& algorithm, const std::string& mode,
                                        const std::string& password);
std::string CryptoAlgorithmName(uint8_t algorithm);
std::string CryptoModeName(uint8_t mode);

// The value of --password as the engine takes it, Windows-1252 (a usage
// error for any other character); nullopt without the option.
std::optional<std::string> AnsiPasswordOption(const Context& c);

// Strict argument parsing; malformed input is a usage error.
std::string ParseHex(const std::string& text, const char* what);
long long ParseDecimal(const std::string& text, const char* what, long long min, long long max);
std::string ToHexLower(const std::string& bytes);
std::string ToHexUpper(const std::string& bytes);

// The length of Context::Input() as the engine's routines take it (the frame
// reads at most 2^31 - 1 bytes).
inline int32_t InputSize(const std::string& input) {
  return static_cast<int32_t>(input.size());
}

}  // namespace dvetool
