// The operating system's file calls as the engine's database file needs
// them: create-always or open-existing with a share mode, a file pointer,
// size, end of file, flush, delete, rename, and the last error with its
// system text. Paths are UTF-8.
//
// Sharing between processes is enforced with flock(2): "share none" takes
// an exclusive lock, "share read and write" a shared one, both without
// waiting, so that a second process cannot write a file another has open
// exclusively. A refused lock is a failed open (EWOULDBLOCK).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using TFileHandle = int;
inline constexpr TFileHandle kInvalidFileHandle = -1;

enum class TFileShare : uint8_t { None, ReadWrite };

// Creates the file, or empties an existing one once its lock is granted (an
// existing file another process holds stays untouched). Read and write.
TFileHandle FileCreateAlways(const std::string& path, TFileShare share);
// Opens an existing file for reading, or reading and writing.
TFileHandle FileOpenExisting(const std::string& path, bool write, TFileShare share);
bool FileClose(TFileHandle handle);

// Moves the file pointer to position from the start; returns the new
// position or -1.
int64_t FileSeek(TFileHandle handle, int64_t position);
// The current file pointer, or -1.
int64_t FileGetPosition(TFileHandle handle);
// The file size, or -1.
int64_t FileGetSize(TFileHandle handle);
// Ends the file at the file pointer (truncates or extends).
bool FileSetEnd(TFileHandle handle);
// Reads up to count bytes at the file pointer and advances it; stops early
// only at the end of the file. Returns the bytes read or -1.
int64_t FileRead(TFileHandle handle, void* buffer, int64_t count);
// Writes count bytes at the file pointer and advances it; -1 on failure.
int64_t FileWrite(TFileHandle handle, const void* buffer, int64_t count);
// The same at position pos, leaving the file pointer where it is (one
// system call where a seek and a read or write take two).
int64_t FileReadAt(TFileHandle handle, int64_t pos, void* buffer, int64_t count);
int64_t FileWriteAt(TFileHandle handle, int64_t pos, const void* buffer, int64_t count);
bool FileFlush(TFileHandle handle);

// True for an existing file that is not a directory.
bool FileExists(const std::string& path);
bool DeleteFile(const std::string& path);
bool FileRename(const std::string& oldPath, const std::string& newPath);
// Free bytes on the volume that holds path (its folder when the file does
// not exist); -1 when unknown.
int64_t DiskFree(const std::string& path);

// The error code of the calling thread's last failed call above, and the
// system's text for a code.
uint32_t FileLastError();
std::u16string SystemErrorMessage(uint32_t code);
// Records code as the calling thread's last error, for files that answer
// without a system call (FileSystem.h).
void SetFileLastError(uint32_t code);

// Test hook: asked before every open; a non-zero answer makes the open fail
// with that error code, as a file that the system refuses to open would.
using FileOpenHook = int (*)(const std::string& path, bool write);
void SetFileOpenHook(FileOpenHook hook);

}  // namespace platform
