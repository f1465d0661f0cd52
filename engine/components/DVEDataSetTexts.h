// The messages of the engine dataset and its BLOB stream, in one place.
// The native codes stand beside the calls that raise them.
#pragma once

#include <string_view>

namespace dve::dstext {

// Raised through CheckedCursor under different codes, so the code and not the text tells the
// callers apart.
inline constexpr std::u16string_view kNilPointer = u"Nil pointer occured";
// Takes the database name as wide text; SetDatabaseUse converts it before raising 11245.
inline constexpr std::u16string_view kCannotOpenDatabase = u"Cannot open database '%s'";
// Raised with 20001 when opening ends without a cursor and the owner is not loading.
inline constexpr std::u16string_view kErrorCreatingTableHandle = u"Error creating table handle";
inline constexpr std::u16string_view kCannotRetrieveRecord = u"Cannot retreive record";
// A %d stands for a number and %s for text; the arguments must match the placeholders in kind and
// order.
inline constexpr std::u16string_view kInvalidRecNo = u"Invalid value = %d for SetRecNo";
inline constexpr std::u16string_view kCannotFindIndex = u"Cannot find index %s";
inline constexpr std::u16string_view kDataSetNotOpened = u"Dataset is not opened";
inline constexpr std::u16string_view kInvalidRecordSize = u"Invalid record size = 0";
// The closing 1 marks the place that raised it: TDVEDatabase has the same sentence with 2, 3 and
// 4.
inline constexpr std::u16string_view kOpenDatabase1 = u"Cannot perform this operation on an open database 1";
inline constexpr std::u16string_view kGotoCurrentNotOpened = u"Error in GoToCurrent - tables are not opened";
inline constexpr std::u16string_view kGotoCurrentDifferent = u"Error in GoToCurrent - tables are different";

inline constexpr std::u16string_view kNotInEditMode = u"Dataset not in edit or insert mode";
inline constexpr std::u16string_view kNotInIndex = u"Field %s is not in the current index";
// Three numbers are expected, in the order field number, memory offset, data size.
inline constexpr std::u16string_view kErrorGettingFieldData =
    u"Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d";
// Takes the value's length first, then the field name, then the size the field holds.
inline constexpr std::u16string_view kVarBytesTooLong =
    u"Error - a value of %d bytes is too long for field %s, which holds %d bytes";
// The rejected number comes first and the field count second.
inline constexpr std::u16string_view kInvalidFieldNumber = u"Invalid field number - FieldNo = %d, FieldCount = %d";
inline constexpr std::u16string_view kNotWideMemo = u"Field %s is not a wide memo field";

inline constexpr std::u16string_view kNotInInsertOrEditMode = u"Dataset is not in insert or edit mode";
inline constexpr std::u16string_view kReadOnlyMode = u"Dataset is in read only mode";
inline constexpr std::u16string_view kNotTDVEDataSet = u"The dataset object is not TDVEdataset compatible";
// This and the three texts below end in a colon and a blank, so the cause can be appended
// directly.
inline constexpr std::u16string_view kErrorEditing = u"Error editing record: ";
inline constexpr std::u16string_view kErrorInserting = u"Error inserting record: ";
inline constexpr std::u16string_view kErrorUpdating = u"Error updating record: ";
inline constexpr std::u16string_view kErrorDeleting = u"Error deleting record: ";
inline constexpr std::u16string_view kUpdateTemporary = u"Cannot update record in temporary mode";
inline constexpr std::u16string_view kDeleteTemporary = u"Cannot delete record in temporary mode";
inline constexpr std::u16string_view kDeleteModified = u"Error deleting record - record was modified by other process";
inline constexpr std::u16string_view kDeleteDeleted = u"Error deleting record - record was deleted by other process";
// All three placeholders are text, so the two flags must be turned into words before they are
// passed.
inline constexpr std::u16string_view kErrorAdding =
    u"Error adding record, table name = %s, InMemory = %s, Temporary = %s";
// The three blocked texts differ only in the operation, which lets the user see which step the
// event refused.
inline constexpr std::u16string_view kInsertBlocked = u"Insert record is blocked by database event";
inline constexpr std::u16string_view kUpdateBlocked = u"Update record is blocked by database event";
inline constexpr std::u16string_view kDeleteBlocked = u"Delete record is blocked by database event";

}  // namespace dve::dstext
