// The strict stream routines through which every engine structure reaches a
// stream: exact byte counts, wide strings and Booleans, each failure raised
// under the caller's own native error code; the engine's temporary files
// and file existence tests.
//
// Stream forms: a wide string is a 4-byte signed little-endian byte count
// (2 per UTF-16 code unit) followed by the UTF-16LE code units; a Boolean
// is one byte, written 255 for true and 0 for false, read as true when not 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Streams.h"

namespace dve {

inline constexpr uint8_t kDVEStreamTrue = 255;
inline constexpr uint8_t kDVEStreamFalse = 0;

// The texts of the strict transfers, which the streams' own checks raise
// too under their codes.
inline constexpr char16_t kDVEStreamReadErrorText[] =
    u"Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
inline constexpr char16_t kDVEStreamWriteErrorText[] =
    u"Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
inline constexpr char16_t kDVEStreamPositionErrorText[] = u"Cannot set stream position to %d. Position = %d, Size = %d";

// Write or read exactly size bytes at the stream's position; fewer raise
// EDVEException(nativeErrorCode) with the position before the transfer, the
// stream size after it, size and the count moved.
void DVEWriteBufferToStream(const void* buffer, int32_t size, platform::TStream& stream, int32_t nativeErrorCode);
void DVEReadBufferFromStream(void* buffer, int32_t size, platform::TStream& stream, int32_t nativeErrorCode);

// A 32-bit signed integer in its 4-byte little-endian form, moved exactly
// as above.
void DVEWriteInt32ToStream(int32_t value, platform::TStream& stream, int32_t nativeErrorCode);
int32_t DVEReadInt32FromStream(platform::TStream& stream, int32_t nativeErrorCode);

// A size read from a stream must fit in what is left of it before anything
// is allocated for it: a negative or larger one raises the read error
// (position, stream size, bytes, 0 read) under nativeErrorCode.
void DVECheckStreamHolds(platform::TStream& stream, int64_t bytes, int32_t nativeErrorCode);

void DVESaveWideStringToStream(std::u16string_view s, platform::TStream& stream, int32_t nativeErrorCode);
// A count that is negative or larger than the bytes left in the stream
// raises the read error (nothing is allocated for it); an odd count reads
// its bytes and keeps count div 2 code units.
void DVELoadWideStringFromStream(std::u16string& s, platform::TStream& stream, int32_t nativeErrorCode);

void DVESaveBooleanToStream(bool value, platform::TStream& stream, int32_t nativeErrorCode);
bool DVELoadBooleanFromStream(bool& value, platform::TStream& stream, int32_t nativeErrorCode);

// Sets the position and reads it back; a different position raises
// "Cannot set stream position to %d. Position = %d, Size = %d".
void DVESetStreamPosition(platform::TStream& stream, int32_t nativeErrorCode, int64_t newPosition);

// The position a seek gives: offset from the start, the position or the
// size; any other origin keeps the position. Positions are not checked (a
// stream may be positioned past its end), but saturate rather than wrap.
int64_t DVESeekPosition(int64_t position, int64_t size, int64_t offset, platform::TSeekOrigin origin);

// The system's temporary folder ($TMPDIR, else /tmp), with a trailing
// slash; read once when the engine starts.
std::u16string DVETemporaryFolder();
// The prefix of every temporary file of the engine.
inline constexpr char kDVETemporaryFilePrefix[] = "DVE";
// Creates a new, empty, uniquely named file (mode 0600) in the temporary
// folder and returns its full name; the file exists on return and its
// creator deletes it. Raises 10104 when it cannot be created.
void DVEGetTemporaryFileName(std::u16string& fileName);
// The same in the given folder (a trailing slash is optional; empty is the
// current folder): a file that is to be renamed over another must lie on
// the same file system as its target.
void DVEGetTemporaryFileName(std::u16string& fileName, std::u16string_view folder);
// As above, but keeps the file open: returns its handle (read and write),
// so that nothing can replace the file between creation and use.
int DVECreateTemporaryFile(std::u16string& fileName);
int DVECreateTemporaryFile(std::u16string& fileName, std::u16string_view folder);

// Existence of a file (not a folder); links are followed.
bool DVEFileExistsAnsi(std::string_view name);
bool DVEFileExistsUnicode(std::u16string_view name);
// Tests wideName when it is not empty, else ansiName, else false.
bool DVEFileExistsAnsiOrUnicode(std::string_view ansiName, std::u16string_view wideName);

// File names: an ANSI (Windows-1252) or UTF-16 name as the system's UTF-8.
std::string DVEAnsiFileNameToSystem(std::string_view name);
std::string DVEWideFileNameToSystem(std::u16string_view name);

}  // namespace dve
