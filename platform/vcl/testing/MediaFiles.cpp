#include "platform/vcl/testing/MediaFiles.h"

#include <QProcess>
#include <QStringList>
#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

// Qt's sound-device watch keeps its PulseAudio context to the end when no
// sound server answers, as on the test machines. Here because every
// program that plays the tests' files links this file; weak, so that the
// X servers' main, which lists it too, can have its own.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libpulse.so\n";
}

namespace platform::vcl::Testing {
namespace {

void Put16(std::vector<char>& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::vector<char>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

void PutTag(std::vector<char>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

bool WriteWav(const std::string& path, const TWavShape& shape) {
  const uint32_t samples = static_cast<uint32_t>(uint64_t{shape.sampleRate} * shape.milliseconds / 1000);
  const uint32_t dataBytes = samples * 2;
  std::vector<char> out;
  PutTag(out, "RIFF");
  Put32(out, 36 + dataBytes + shape.extraClaimed);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, shape.sampleRate);
  Put32(out, shape.sampleRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes + shape.extraClaimed);
  for (uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / shape.sampleRate;
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * t))));
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

bool MakeVideo(const std::string& path, int32_t width, int32_t height, uint32_t milliseconds) {
  QProcess ffmpeg;
  const QString source =
      QStringLiteral("testsrc=size=%1x%2:rate=10:duration=%3").arg(width).arg(height).arg(milliseconds / 1000.0);
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                QStringLiteral("-q:v"), QStringLiteral("5"), QString::fromStdString(path)});
  if (!ffmpeg.waitForStarted(10000)) return false;
  if (!ffmpeg.waitForFinished(60000)) {
    ffmpeg.kill();
    ffmpeg.waitForFinished(5000);
    return false;
  }
  return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

}  // namespace platform::vcl::Testing
