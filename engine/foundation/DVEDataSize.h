// The size of a value by its type, and the copy of a value into a new
// buffer of the engine memory manager, as record layouts and typed values
// lay values out: texts end with one zero character, extended floats take
// 10 bytes, the large kinds take an 8-byte place in a memory record.
#pragma once

#include <cstdint>

#include "engine/foundation/DVEDataTypes.h"

namespace dve {

// Length: characters of a text or bytes of a byte string. Raises 30050 for
// a type without a size.
int32_t DVEGetDataSize(TDVEBaseFieldType dataType, int32_t length);

// Data points to a std::string (Windows-1252) for bftChar and bftVarchar,
// to a std::u16string for bftWideChar and bftWideVarchar, and to the
// value's bytes for every other type. Buffer is set to the new block (the
// caller owns it) or to null for an empty text, with bufferSize 0.
void DVECopyValueToNewBuffer(TDVEBaseFieldType dataType, const void* data, uint8_t*& buffer, int32_t& bufferSize);

// A VARBYTES value is kept in its field's bytes as the platform's bytes
// fields hold it: a 2-byte little-endian length, then that many bytes, the
// rest zero; so a field of size bytes holds at most size - 2.
inline constexpr int32_t kDVEVarBytesLengthSize = 2;
// The length a stored VARBYTES value of size bytes gives, never beyond its
// bytes; its data starts kDVEVarBytesLengthSize bytes in.
int32_t DVEVarBytesLength(const uint8_t* stored, int32_t size);

}  // namespace dve
