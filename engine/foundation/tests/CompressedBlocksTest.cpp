// Packed buffers (compressed and/or encrypted) and the backup block stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/DVECompressedBlocks.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Data(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>("household data\n"[rng() % 15]);
  return b;
}

TDVECryptoInfo Key(uint8_t first) {
  TDVECryptoInfo info;
  info.CryptoAlgorithm = craRijndael_128;
  info.CryptoMode = acmCTS;
  info.KeyInfo.KeySize = 16;
  for (int i = 0; i < 16; ++i) info.KeyInfo.Key[i] = static_cast<uint8_t>(first + i);
  return info;
}

Bytes BlockBytes(const TDVEMemoryBlock& b, int32_t size) {
  return Bytes(b.data(), b.data() + size);
}

Bytes StreamBytes(TDVEMemoryStream& s) {
  return Bytes(s.Buffer(), s.Buffer() + s.StreamSize());
}

class EncryptionFlagKeeper {
 public:
  EncryptionFlagKeeper() : FBefore(DVEIsEncryptionInUse()) {}
  ~EncryptionFlagKeeper() { DVESetEncryptionInUse(FBefore); }

 private:
  bool FBefore;
};

TEST(PackedBuffer, EveryCombinationRoundTripsWithItsLayout) {
  const EncryptionFlagKeeper keep;
  const Bytes data = Data(5000, 1);
  const TDVECryptoInfo none;
  const TDVECryptoInfo key = Key(1);
  TDVEMemoryBlock out;
  int32_t outSize = -1;

  EXPECT_EQ(CompressAndEncryptBuffer(none, acaNone, 0, outSize, out, 5000, data.data()), TDVEPackResult::Input);
  EXPECT_EQ(outSize, 5000);
  EXPECT_FALSE(out);
  int32_t size = 5;
  TDVEMemoryBlock untouched(5);
  EXPECT_TRUE(DecryptAndDecompressBuffer(none, acaNone, 0, size, untouched));
  EXPECT_EQ(size, 5);
  EXPECT_TRUE(untouched);

  // Encryption only: CRC of the plain data, then the data encrypted; a
  // wrong key leaves the packed buffer as it was.
  ASSERT_EQ(CompressAndEncryptBuffer(key, acaNone, 0, outSize, out, 5000, data.data()), TDVEPackResult::Packed);
  EXPECT_EQ(outSize, 5004);
  EXPECT_EQ(platform::GetU32(out.data()), DVECalcBufferCRC32(0, data.data(), 5000));
  EXPECT_NE(Bytes(out.data() + 4, out.data() + 5004), data);
  const Bytes sealed = BlockBytes(out, outSize);
  size = outSize;
  EXPECT_FALSE(DecryptAndDecompressBuffer(Key(2), acaNone, 0, size, out));
  EXPECT_EQ(size, 5004);
  EXPECT_EQ(BlockBytes(out, size), sealed);
  ASSERT_TRUE(DecryptAndDecompressBuffer(key, acaNone, 0, size, out));
  EXPECT_EQ(BlockBytes(out, size), data);

  // Compression only: the size, then a zlib stream.
  ASSERT_EQ(CompressAndEncryptBuffer(none, acaZLIB, 6, outSize, out, 5000, data.data()), TDVEPackResult::Packed);
  EXPECT_EQ(BlockBytes(out, 6), (Bytes{0x88, 0x13, 0, 0, 0x78, 0x9C}));
  size = outSize;
  ASSERT_TRUE(DecryptAndDecompressBuffer(none, acaZLIB, 6, size, out));
  EXPECT_EQ(BlockBytes(out, size), data);

  // Both, with every compressor: the CRC covers the bytes from offset 4 as
  // they were before encryption.
  for (auto alg : {acaZLIB, acaBZIP, acaPPM}) {
    ASSERT_EQ(CompressAndEncryptBuffer(key, alg, 3, outSize, out, 5000, data.data()), TDVEPackResult::Packed);
    TDVEMemoryBlock copy(outSize - 4);
    std::memcpy(copy.data(), out.data() + 4, static_cast<size_t>(outSize - 4));
    DVEDecryptBuffer(key, copy.data(), outSize - 4);
    EXPECT_EQ(platform::GetU32(out.data()), DVECalcBufferCRC32(0, copy.data(), outSize - 4));
    EXPECT_EQ(platform::GetU32(copy.data()), 5000u);
    size = outSize;
    ASSERT_TRUE(DecryptAndDecompressBuffer(key, alg, 3, size, out)) << int(alg);
    EXPECT_EQ(BlockBytes(out, size), data);
  }
}

TEST(PackedBuffer, DamagedOrShortBuffersAnswerFalse) {
  const EncryptionFlagKeeper keep;
  const Bytes data = Data(3000, 2);
  const TDVECryptoInfo key = Key(7);
  TDVEMemoryBlock out;
  int32_t outSize = 0;
  ASSERT_EQ(CompressAndEncryptBuffer(key, acaZLIB, 6, outSize, out, 3000, data.data()), TDVEPackResult::Packed);
  out.data()[outSize / 2] ^= 0x10;
  int32_t size = outSize;
  EXPECT_FALSE(DecryptAndDecompressBuffer(key, acaZLIB, 6, size, out));

  for (int32_t n : {1, 4, 8}) {
    TDVEMemoryBlock tiny(n, true);
    size = n;
    EXPECT_FALSE(DecryptAndDecompressBuffer(key, acaZLIB, 6, size, tiny)) << n;
    EXPECT_EQ(size, n);
  }
  TDVEMemoryBlock tiny(3, true);
  size = 3;
  EXPECT_FALSE(DecryptAndDecompressBuffer(TDVECryptoInfo(), acaZLIB, 6, size, tiny));
  TDVEMemoryBlock empty;
  size = 0;
  EXPECT_TRUE(DecryptAndDecompressBuffer(key, acaZLIB, 6, size, empty));
  // A size field that promises more than the block holds.
  TDVEMemoryBlock liar(10, true);
  size = 1000;
  EXPECT_FALSE(DecryptAndDecompressBuffer(TDVECryptoInfo(), acaZLIB, 6, size, liar));
}

TEST(PackedBuffer, SettingsOutOfRangeRaise) {
  const Bytes data = Data(10, 3);
  TDVECryptoInfo badAlgorithm;
  badAlgorithm.CryptoAlgorithm = 13;
  TDVECryptoInfo badMode = Key(1);
  badMode.CryptoMode = 9;
  const struct {
    TDVECryptoInfo info;
    uint8_t alg;
    uint8_t mode;
    int32_t pack;
    const char* message;
  } kCases[] = {
      {TDVECryptoInfo(), 4, 0, 12246, "Error - invalid compression algorithm = 4"},
      {TDVECryptoInfo(), 1, 10, 12247, "Error - invalid compression mode = 10"},
      {badAlgorithm, 1, 1, 12248, "Error - invalid crypto algorithm = 13"},
      {badMode, 1, 1, 12249, "Error - invalid crypto mode = 9"},
  };
  for (const auto& c : kCases) {
    TDVEMemoryBlock out;
    int32_t outSize = 0;
    EXPECT_DVE_ERROR(CompressAndEncryptBuffer(c.info, c.alg, c.mode, outSize, out, 10, data.data()), c.pack,
                     std::string(c.message) + " - Native error: " + std::to_string(c.pack));
    TDVEMemoryBlock buf(10, true);
    int32_t size = 10;
    EXPECT_DVE_ERROR(DecryptAndDecompressBuffer(c.info, c.alg, c.mode, size, buf), c.pack + 4);
  }
}

struct TProgressLog {
  std::vector<double> reports;
  std::vector<const void*> senders;
  int abortAt = -1;
  TDVEProgressEvent Handler() {
    return [this](platform::TStream* sender, double percent, bool& abort) {
      reports.push_back(percent);
      senders.push_back(sender);
      if (static_cast<int>(reports.size()) - 1 == abortAt) abort = true;
    };
  }
};

TEST(BackupBlockStream, EverySettingRoundTripsInBlocks) {
  const EncryptionFlagKeeper keep;
  const Bytes data = Data(2500, 4);
  const TDVECryptoInfo none;
  const TDVECryptoInfo key = Key(3);
  const struct {
    const TDVECryptoInfo* info;
    uint8_t alg;
  } kSettings[] = {{&none, acaNone}, {&key, acaNone}, {&none, acaZLIB}, {&key, acaBZIP}, {&key, acaPPM}};
  for (const auto& c : kSettings) {
    TDVEMemoryStream source;
    source.Write(data.data(), static_cast<int32_t>(data.size()));
    source.Seek(0, platform::soBeginning);
    TDVEMemoryStream backup;
    TProgressLog saveLog;
    SaveStreamToBackupStream(*c.info, c.alg, 5, 1000, source, backup, saveLog.Handler());
    EXPECT_EQ(saveLog.reports.front(), 0);
    EXPECT_EQ(saveLog.reports.back(), 100);
    EXPECT_EQ(saveLog.senders.front(), &source);
    const Bytes stored = StreamBytes(backup);
    if (c.alg != acaNone) {
      // Three blocks of 1000, 1000 and 500 bytes behind their headers.
      int64_t at = 0;
      for (uint32_t expected : {1000u, 1000u, 500u}) {
        ASSERT_LE(at + 8, static_cast<int64_t>(stored.size()));
        EXPECT_EQ(platform::GetU32(stored.data() + at + 4), expected);
        at += 8 + platform::GetU32(stored.data() + at);
      }
      EXPECT_EQ(at, static_cast<int64_t>(stored.size()));
    } else {
      EXPECT_EQ(stored.size(), data.size());
      EXPECT_EQ(stored == data, c.info == &none);
    }
    backup.Seek(0, platform::soBeginning);
    TDVEMemoryStream restored;
    TProgressLog loadLog;
    LoadStreamFromBackupStream(*c.info, c.alg, 5, 1000, backup, restored, loadLog.Handler());
    EXPECT_EQ(StreamBytes(restored), data) << int(c.alg);
    EXPECT_EQ(loadLog.reports.back(), 100);
    if (c.alg != acaNone || c.info != &none) {
      EXPECT_EQ(loadLog.senders.front(), &backup);
    }
  }
}

TEST(BackupBlockStream, EmptySourceAbortAndDamage) {
  const EncryptionFlagKeeper keep;
  const TDVECryptoInfo none;
  TDVEMemoryStream empty;
  TDVEMemoryStream backup;
  TProgressLog log;
  SaveStreamToBackupStream(none, acaZLIB, 6, 1000, empty, backup, log.Handler());
  EXPECT_EQ(backup.StreamSize(), 0);
  EXPECT_EQ(log.reports, (std::vector<double>{0, 100}));

  const Bytes data = Data(2500, 5);
  TDVEMemoryStream source;
  source.Write(data.data(), static_cast<int32_t>(data.size()));
  source.Seek(0, platform::soBeginning);
  TProgressLog stop;
  stop.abortAt = 1;
  SaveStreamToBackupStream(none, acaZLIB, 6, 1000, source, backup, stop.Handler());
  EXPECT_EQ(stop.reports, (std::vector<double>{0, 40}));
  backup.Seek(0, platform::soBeginning);
  TDVEMemoryStream restored;
  LoadStreamFromBackupStream(none, acaZLIB, 6, 1000, backup, restored, nullptr);
  EXPECT_EQ(StreamBytes(restored), Bytes(data.begin(), data.begin() + 1000));

  // A full backup read back with an abort after the first block.
  TDVEMemoryStream full;
  source.Seek(0, platform::soBeginning);
  SaveStreamToBackupStream(none, acaZLIB, 6, 1000, source, full, nullptr);
  full.Seek(0, platform::soBeginning);
  TDVEMemoryStream partial;
  TProgressLog loadStop;
  loadStop.abortAt = 1;
  LoadStreamFromBackupStream(none, acaZLIB, 6, 1000, full, partial, loadStop.Handler());
  EXPECT_EQ(loadStop.reports.size(), 2u);
  EXPECT_EQ(partial.StreamSize(), 1000);

  // A header that promises more than the stream holds.
  full.Buffer()[0] = 0xFF;
  full.Buffer()[1] = 0xFF;
  full.Seek(0, platform::soBeginning);
  TDVEMemoryStream damaged;
  EXPECT_DVE_ERROR(LoadStreamFromBackupStream(none, acaZLIB, 6, 1000, full, damaged, nullptr), 11367);
}

}  // namespace
}  // namespace dve
