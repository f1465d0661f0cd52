// Conversions of a Variant's value for fields and parameters: numbers from
// any numeric kind, Boolean or text (read under the given settings), texts
// from any scalar kind. A value that has no such reading raises
// EConvertError.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"

namespace platform {

bool VarIsNullOrEmpty(const Variant& v);
bool VarIsText(const Variant& v);
int64_t VarToInt64(const Variant& v, const TFormatSettings& settings);
double VarToDouble(const Variant& v, const TFormatSettings& settings);
bool VarToBool(const Variant& v);
TDateTime VarToDateTime(const Variant& v, const TFormatSettings& settings);
// Null and empty give "".
std::u16string VarToText(const Variant& v, const TFormatSettings& settings);

}  // namespace platform
