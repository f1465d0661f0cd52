// What every dvfiles subcommand shares: the command frame (exit 0 for a
// file read, 1 for a file the import refuses, with the import's message on
// standard error and nothing on standard output, 2 for a usage error), the
// file read up to the import's own limit, the program's English texts and
// the "key<TAB>value" lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/toolframe/ToolFrame.h"

namespace dvfiles {

using toolframe::Command;
using toolframe::Commands;
using toolframe::Context;
using toolframe::Failure;
using toolframe::Registration;
using toolframe::UsageError;

// The file's first limit + 1 bytes at most: one byte over the limit is
// enough for the import to refuse it. Nothing when it cannot be read.
std::optional<std::string> ReadUpTo(const std::string& path, size_t limit);

// data/texts/en.po as built in, and one of its texts by its key
// ("1210|lb_msg1|121011"); a missing key is the tool's own fault.
std::string_view EnglishCatalogue();
std::u16string EnglishText(std::string_view key);

// A value with its backslashes, tabs and line breaks as \\, \t, \n and \r.
std::string Escaped(std::u16string_view value);

// One "key<TAB>value" line.
void PrintField(Context& context, std::string_view key, std::u16string_view value);

}  // namespace dvfiles
