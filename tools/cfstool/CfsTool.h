// The frame every cfstool subcommand runs in: the same argument rules, buffered
// output and exit codes as dvetool (0 success, 1 operation failure, 2 usage).
#pragma once

#include "tools/toolframe/ToolFrame.h"

namespace cfstool {

// The shared command frame, under the tool's own names.
using toolframe::Command;
using toolframe::Commands;
using toolframe::Context;
using toolframe::Failure;
using toolframe::Registration;
using toolframe::ReportedFailure;
using toolframe::UsageError;

}  // namespace cfstool
