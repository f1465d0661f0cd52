/*
 * Puts the local time before a text and hands the line to the sink, or to standard error when none
 * is set. One mutex guards the sink and the writing, so lines from several threads do not mix.
 */
#include "background/Log.h"

#include <cstdio>
#include <mutex>

#include "data/ReminderFormat.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"

namespace dovra::background {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

}  // namespace

void Log(std::string_view text) {
  // yyyy-mm-dd hh:nn:ss from the stamp of now.
  const std::string stamp = platform::Utf16ToUtf8(reminder::Stamp(platform::Now()));
  std::string when = stamp;
  if (stamp.size() == 14) {
    when = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + stamp.substr(8, 2) + ":" +
           stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
  }
  std::string line = "dovra_bg: " + when + " " + std::string(text);
  // The lock is held while the sink runs, so a sink must not call Log or SetLogSink itself.
  std::lock_guard lock(SinkMutex());
  if (Sink()) {
    Sink()(line);
    return;
  }
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void SetLogSink(std::function<void(const std::string& line)> sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

}  // namespace dovra::background
