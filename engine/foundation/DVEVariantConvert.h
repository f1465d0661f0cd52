// Conversions between the engine's value types: the conversion matrix on
// raw value buffers (result always a new block of the engine memory
// manager, owned by the caller), and the common type to which two operands
// are brought before they are compared or combined.
#pragma once

#include <cstdint>

#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEVariantCore.h"

namespace dve {

// Source: the value's bytes in the layout of TDVEVariant (texts zero-
// terminated). sourceSize bounds every read of the source (-1: the source
// is a complete value of its type; texts must end with their zero).
// Raises 30051 when the conversion fails (a text that does not parse, a
// value outside the target's range) and 30052 when it has no result (a pair
// without conversion, an empty text result). Size receives the length.
// An integer source cut to a narrower integer type keeps its low bits (the
// typed-slot rule) unless rangeChecked, which refuses a value outside the
// target's range (30051) as for every other source.
uint8_t* DVEConvertValue(const void* source, int32_t sourceSize, TDVEBaseFieldType fromType, TDVEBaseFieldType toType,
                         int32_t& size, bool rangeChecked = false);
inline uint8_t* DVEConvertValue(const void* source, TDVEBaseFieldType fromType, TDVEBaseFieldType toType,
                                int32_t& size) {
  return DVEConvertValue(source, -1, fromType, toType, size);
}
uint8_t* DVEConvertValueBuffer(const void* source, int32_t sourceSize, TDVEBaseFieldType fromType,
                               TDVEBaseFieldType toType);

// bftUnknown: the two cannot be combined. Not symmetric, on purpose.
TDVEBaseFieldType GetCommonBaseFieldType(TDVEBaseFieldType left, TDVEBaseFieldType right);
TDVEAdvancedFieldType GetCommonAdvancedFieldType(TDVEAdvancedFieldType left, TDVEAdvancedFieldType right);
// Both text types of one width.
bool DVEIsSameStringKind(TDVEBaseFieldType a, TDVEBaseFieldType b);

}  // namespace dve
