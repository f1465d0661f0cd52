// The container's PPM coder, variant I: an adaptive context model of order 2
// to 16 over bytes with a carry-less range coder, on memory buffers.
//
// Packed layout:
//   0  2  parameter word, little-endian:
//         (order - 1) + 16 * (memory MiB - 1) + 4096 * restoration method
//   2  .  range-coder bytes; the end-of-data symbol follows the last byte
//         and the coder's final four bytes close the data.
// The restoration method says what happens when the model memory is full:
// 0 restart (what the encoder writes), 1 cut-off and 2 freeze (both decoded
// as freeze: the model stops growing).
//
// This is the container's own coder; the engine's PPM coder (variant G) has
// another stream and another model.
#pragma once

#include <cstdint>
#include <vector>

namespace cfs {

inline constexpr int32_t kPPMdMinOrder = 2;
inline constexpr int32_t kPPMdMaxOrder = 16;
inline constexpr int32_t kPPMdMinMemoryMiB = 1;
inline constexpr int32_t kPPMdMaxMemoryMiB = 256;
inline constexpr int32_t kPPMdRestart = 0;
inline constexpr int32_t kPPMdCutOff = 1;
inline constexpr int32_t kPPMdFreeze = 2;

// Model order and memory by mode 1 to 9 (index 0 is mode 1).
inline constexpr int32_t kPPMdModeOrder[9] = {2, 3, 4, 5, 7, 8, 10, 13, 16};
inline constexpr int32_t kPPMdModeMemoryMiB[9] = {2, 3, 7, 16, 30, 30, 45, 100, 100};

uint16_t PPMdParameterWord(int32_t order, int32_t memoryMiB, int32_t method);

// Codes size bytes into dest. False for an order or memory outside the word,
// when the model memory cannot be had, or for size below 1.
bool PPMdEncodeBuffer(const void* source, int32_t size, std::vector<uint8_t>& dest, int32_t order, int32_t memoryMiB,
                      int32_t method = kPPMdRestart);
// Decodes size bytes into dest, at most maxOutput bytes. False for a refused
// parameter word (order 1, method 3 or more), too short an input, memory
// that cannot be had, damaged data, or more output than maxOutput.
bool PPMdDecodeBuffer(const void* source, int32_t size, std::vector<uint8_t>& dest, int32_t maxOutput);

}  // namespace cfs
