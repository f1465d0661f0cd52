// Small media files that tests write for the player: WAV files of a given
// length (a tone, 16-bit PCM), damaged ones, and videos that ffmpeg makes.
#pragma once

#include <cstdint>
#include <string>

namespace platform::vcl::Testing {

struct TWavShape {
  uint32_t milliseconds = 1000;
  uint32_t sampleRate = 8000;
  // Added to the data chunk's size field: a header that claims more than
  // the file holds.
  uint32_t extraClaimed = 0;
};

// Writes a mono 16-bit PCM WAV file of a 440 Hz tone; false when the file
// could not be written.
bool WriteWav(const std::string& path, const TWavShape& shape = {});

// Makes a video of width x height with a test picture and no sound, as
// ffmpeg writes it (Motion JPEG in AVI, which GStreamer's plugins read);
// false when ffmpeg is missing or failed.
bool MakeVideo(const std::string& path, int32_t width, int32_t height, uint32_t milliseconds);

}  // namespace platform::vcl::Testing
