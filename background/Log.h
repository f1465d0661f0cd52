// The background program's log: one line on standard error, "dovra_bg: ",
// the local time and the text, which the session's journal keeps. It has no
// window, so every fault it meets is told here and nowhere else.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dovra::background {

void Log(std::string_view text);
// Where the lines go instead of standard error (tests); empty restores it.
void SetLogSink(std::function<void(const std::string& line)> sink);

}  // namespace dovra::background
