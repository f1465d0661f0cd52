#include "engine/foundation/DVEStreamRoutines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "platform/os/Files.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

constexpr int32_t kCannotCreateFile = 10104;

std::mutex gFolderLock;
std::u16string gTemporaryFolder;  // set when the unit starts

std::u16string ReadTemporaryFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = env != nullptr && *env != '\0' ? env : "/tmp";
  if (folder.back() != '/') folder += '/';
  return platform::Utf8ToUtf16(folder);
}

void StartCompression() {
  DVEAcquireMemoryManager();
  const std::lock_guard<std::mutex> lock(gFolderLock);
  gTemporaryFolder = ReadTemporaryFolder();
}

void StopCompression() {
  DVEReleaseMemoryManager();
}

const TDVEUnitRegistration kUnit(uoCompression, "DVECompression", &StartCompression, &StopCompression);

}  // namespace

void DVEWriteBufferToStream(const void* buffer, int32_t size, platform::TStream& stream, int32_t nativeErrorCode) {
  const int64_t position = stream.Position();
  const int32_t written = size > 0 ? stream.Write(buffer, size) : 0;
  if (written != size) {
    throw EDVEException(nativeErrorCode, kDVEStreamWriteErrorText, {position, stream.Size(), size, written});
  }
}

void DVEReadBufferFromStream(void* buffer, int32_t size, platform::TStream& stream, int32_t nativeErrorCode) {
  const int64_t position = stream.Position();
  const int32_t read = size > 0 ? stream.Read(buffer, size) : 0;
  if (read != size) {
    throw EDVEException(nativeErrorCode, kDVEStreamReadErrorText, {position, stream.Size(), size, read});
  }
}

void DVEWriteInt32ToStream(int32_t value, platform::TStream& stream, int32_t nativeErrorCode) {
  uint8_t b[4];
  platform::PutI32(b, value);
  DVEWriteBufferToStream(b, 4, stream, nativeErrorCode);
}

int32_t DVEReadInt32FromStream(platform::TStream& stream, int32_t nativeErrorCode) {
  uint8_t b[4];
  DVEReadBufferFromStream(b, 4, stream, nativeErrorCode);
  return platform::GetI32(b);
}

void DVECheckStreamHolds(platform::TStream& stream, int64_t bytes, int32_t nativeErrorCode) {
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  if (bytes < 0 || bytes > size - position) {
    throw EDVEException(nativeErrorCode, kDVEStreamReadErrorText, {position, size, bytes, 0});
  }
}

void DVESaveWideStringToStream(std::u16string_view s, platform::TStream& stream, int32_t nativeErrorCode) {
  if (s.size() > static_cast<size_t>(INT32_MAX / 2)) throw platform::ERangeError();
  const auto count = static_cast<int32_t>(2 * s.size());
  DVEWriteInt32ToStream(count, stream, nativeErrorCode);
  if (count > 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    platform::StoreUtf16LE(s, bytes.data());
    DVEWriteBufferToStream(bytes.data(), count, stream, nativeErrorCode);
  }
}

void DVELoadWideStringFromStream(std::u16string& s, platform::TStream& stream, int32_t nativeErrorCode) {
  const int32_t count = DVEReadInt32FromStream(stream, nativeErrorCode);
  if (count == 0) {
    s.clear();
    return;
  }
  DVECheckStreamHolds(stream, count, nativeErrorCode);
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  DVEReadBufferFromStream(bytes.data(), count, stream, nativeErrorCode);
  s = platform::LoadUtf16LE(bytes.data(), static_cast<size_t>(count / 2));
}

void DVESaveBooleanToStream(bool value, platform::TStream& stream, int32_t nativeErrorCode) {
  const uint8_t b = value ? kDVEStreamTrue : kDVEStreamFalse;
  DVEWriteBufferToStream(&b, 1, stream, nativeErrorCode);
}

bool DVELoadBooleanFromStream(bool& value, platform::TStream& stream, int32_t nativeErrorCode) {
  uint8_t b = 0;
  DVEReadBufferFromStream(&b, 1, stream, nativeErrorCode);
  value = b != 0;
  return value;
}

void DVESetStreamPosition(platform::TStream& stream, int32_t nativeErrorCode, int64_t newPosition) {
  const int64_t before = stream.Position();
  stream.Seek(newPosition, platform::soBeginning);
  if (stream.Position() != newPosition) {
    throw EDVEException(nativeErrorCode, kDVEStreamPositionErrorText, {newPosition, before, stream.Size()});
  }
}

int64_t DVESeekPosition(int64_t position, int64_t size, int64_t offset, platform::TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case platform::soBeginning:
      return offset;
    case platform::soCurrent:
      base = position;
      break;
    case platform::soEnd:
      base = size;
      break;
    default:
      return position;
  }
  int64_t result = 0;
  if (__builtin_add_overflow(base, offset, &result)) return offset < 0 ? INT64_MIN : INT64_MAX;
  return result;
}

std::u16string DVETemporaryFolder() {
  const std::lock_guard<std::mutex> lock(gFolderLock);
  return gTemporaryFolder.empty() ? ReadTemporaryFolder() : gTemporaryFolder;
}

int DVECreateTemporaryFile(std::u16string& fileName) {
  return DVECreateTemporaryFile(fileName, DVETemporaryFolder());
}

int DVECreateTemporaryFile(std::u16string& fileName, std::u16string_view folderName) {
  std::string folder = platform::Utf16ToUtf8(folderName);
  if (folder.empty()) folder = "./";
  if (folder.back() != '/') folder += '/';
  std::string name = folder + kDVETemporaryFilePrefix + "XXXXXX.tmp";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  const int fd = mkstemps(buf.data(), 4);
  if (fd < 0) {
    throw EDVEException(kCannotCreateFile, u"Cannot create file. FileName = %s", {platform::Utf8ToUtf16(name)});
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  fileName = platform::Utf8ToUtf16(buf.data());
  return fd;
}

void DVEGetTemporaryFileName(std::u16string& fileName) {
  close(DVECreateTemporaryFile(fileName));
}

void DVEGetTemporaryFileName(std::u16string& fileName, std::u16string_view folder) {
  close(DVECreateTemporaryFile(fileName, folder));
}

std::string DVEAnsiFileNameToSystem(std::string_view name) {
  return platform::Utf16ToUtf8(platform::AnsiToWide(name));
}

std::string DVEWideFileNameToSystem(std::u16string_view name) {
  return platform::Utf16ToUtf8(name);
}

bool DVEFileExistsAnsi(std::string_view name) {
  return platform::FileExists(DVEAnsiFileNameToSystem(name));
}

bool DVEFileExistsUnicode(std::u16string_view name) {
  return platform::FileExists(DVEWideFileNameToSystem(name));
}

bool DVEFileExistsAnsiOrUnicode(std::string_view ansiName, std::u16string_view wideName) {
  if (!wideName.empty()) return DVEFileExistsUnicode(wideName);
  if (!ansiName.empty()) return DVEFileExistsAnsi(ansiName);
  return false;
}

}  // namespace dve
