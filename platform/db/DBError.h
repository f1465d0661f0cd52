// The data-access layer's error and the texts the layer raises itself.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace platform {

class TComponent;

// A database error of the data-access layer. The message is the text as
// given; the component it concerns (none for some) is kept beside it, with
// its name, since the component may be gone when the error is read.
class EDatabaseError : public Exception {
 public:
  explicit EDatabaseError(std::u16string message, const TComponent* component = nullptr);
  const TComponent* Component() const noexcept { return LComponent; }
  const std::u16string& ComponentName() const noexcept { return FComponentName; }

 private:
  const TComponent* LComponent;  // not owned
  std::u16string FComponentName;
};

[[noreturn]] void DatabaseError(std::u16string_view message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::u16string_view format, std::initializer_list<FormatArg> args,
                                   const TComponent* component = nullptr);

// Texts of the layer's own checks, in one place.
namespace dbtext {
inline constexpr std::u16string_view kFieldNotFound = u"Field '%s' not found";
inline constexpr std::u16string_view kParamNotFound = u"Parameter '%s' not found";
inline constexpr std::u16string_view kFieldDefNotFound = u"Field definition '%s' not found";
inline constexpr std::u16string_view kIndexNotFound = u"Index '%s' not found";
inline constexpr std::u16string_view kNoIndexForFields = u"No index for fields '%s'";
inline constexpr std::u16string_view kDuplicateFieldName = u"Duplicate field name '%s'";
inline constexpr std::u16string_view kDataSetClosed = u"Cannot perform this operation on a closed dataset";
inline constexpr std::u16string_view kDataSetOpen = u"Cannot perform this operation on an open dataset";
inline constexpr std::u16string_view kDataSetEmpty = u"Cannot perform this operation on an empty dataset";
inline constexpr std::u16string_view kDataSetReadOnly = u"Cannot modify a read-only dataset";
inline constexpr std::u16string_view kNotEditing = u"Dataset not in edit or insert mode";
inline constexpr std::u16string_view kRecordNotFound = u"Record not found";
inline constexpr std::u16string_view kFieldRequired = u"Field '%s' must have a value";
inline constexpr std::u16string_view kFieldReadOnly = u"Field '%s' cannot be modified";
inline constexpr std::u16string_view kFieldNoDataSet = u"Field '%s' has no dataset";
inline constexpr std::u16string_view kFieldTypeUnsupported = u"Field '%s' is of an unsupported type (%d)";
inline constexpr std::u16string_view kFieldAccess = u"Field '%s' cannot be read or written as %s";
inline constexpr std::u16string_view kInvalidIntegerValue = u"'%s' is not a valid integer value for field '%s'";
inline constexpr std::u16string_view kInvalidFloatValue = u"'%s' is not a valid floating point value for field '%s'";
inline constexpr std::u16string_view kInvalidBoolValue = u"'%s' is not a valid boolean value for field '%s'";
inline constexpr std::u16string_view kFieldRangeError =
    u"%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr std::u16string_view kBlobNotSupported = u"Field '%s' has no BLOB stream";
inline constexpr std::u16string_view kInvalidVarBytes = u"'%s' holds a character that is not a byte";
inline constexpr std::u16string_view kDataSourceChange = u"A data source cannot change its dataset while it is in use";
inline constexpr std::u16string_view kKeyValueCount = u"%d key fields but %d key values";
}  // namespace dbtext

}  // namespace platform
