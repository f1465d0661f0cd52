// The messages of the table component, in one place. The native codes stand
// beside the calls that raise them.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"

namespace dve::tbtext {

// Shared by several checks, such as those raising 11608 and 11609, so the text alone does not say
// which pointer was missing; the native code does.
inline constexpr std::u16string_view kNilPointer = u"Nil pointer occured";
// These views point at string literals, which live as long as the program, so they can be kept or
// passed on without copying.
inline constexpr std::u16string_view kMissingTableName = u"Missing TableName property";
inline constexpr std::u16string_view kFieldIndexOutOfRange = u"Field index out of range";
// The %s stands for one argument, the field. Texts with placeholders have to be formatted before
// they are shown, and a change to the number or order of placeholders has to be matched at each
// use.
inline constexpr std::u16string_view kCannotAccessIndexField = u"Cannot access index field '%s'";
inline constexpr std::u16string_view kNoIndexActive = u"No index currently active";
inline constexpr std::u16string_view kCircularDataLink = u"Circular datalinks are not allowed";
inline constexpr std::u16string_view kNotInEditMode = u"Dataset not in edit or insert mode";
inline constexpr std::u16string_view kCannotCreateCursor = u"Error - cannot create cursor";
inline constexpr std::u16string_view kReadOnlyDatabase = u"Error - database is in read only mode";
inline constexpr std::u16string_view kTableDoesNotExist = u"Table '%s' does not exist";
inline constexpr std::u16string_view kNotExclusive = u"Error - table '%s' is not opened in exclusive mode";
inline constexpr std::u16string_view kInvalidIndexName = u"Invalid index name '%s'";
inline constexpr std::u16string_view kCannotFindIndexField = u"Cannot find index field '%s'";
inline constexpr std::u16string_view kCannotFindForeignKey = u"Cannot find foreign key '%s'";
inline constexpr std::u16string_view kUnknownError = u"Unknown error";
inline constexpr std::u16string_view kInTransaction = u"Cannot perform this operation inside a transaction";

// Restructure and repair: the operation word and the table's name first.
inline constexpr std::u16string_view kRestructureStructure =
    u"Error - %s table '%s' failed. Cannot create structure for new table due to error: \r\n%s\r\n";
// Takes four arguments: operation word, table, temporary table, error. The structure text above
// takes only three, so the two cannot trade places in a format call.
inline constexpr std::u16string_view kRestructureCreate =
    u"Error - %s table '%s' failed. Cannot create temporary table '%s' due to error: \r\n%s\r\n";
inline constexpr std::u16string_view kRestructureOpenWork =
    u"Error - %s table '%s' failed. Cannot open temporary table '%s' due to error: \r\n%s\r\n";
// Back to three arguments, as the source table is already the one named first.
inline constexpr std::u16string_view kRestructureOpenSource =
    u"Error - %s table '%s' failed. Cannot open source table due to error: \r\n%s\r\n";
inline constexpr std::u16string_view kRestructureCopyErrors =
    u"Error - %s table '%s' failed. Cannot copy data due to error: \r\n%s\r\n";
inline constexpr std::u16string_view kRestructureCopyRaised =
    u"Error - %s table '%s' failed. Cannot copy records to temporary table due to error: \r\n%s\r\n";
// Speaks of the temporary table without naming it, so it takes three arguments, unlike the create,
// open and rename texts.
inline constexpr std::u16string_view kRestructureCloseWork =
    u"Error - %s table '%s' failed. Cannot close temporary table due to error: \r\n%s\r\n";
inline constexpr std::u16string_view kRestructureForeignKeys =
    u"Error - %s table '%s' failed. Cannot recreate foreign keys referencing this table due to error: \r\n%s\r\n";
inline constexpr std::u16string_view kRestructureDelete =
    u"Error - %s table '%s' failed. Cannot delete table due to error: \r\n%s\r\n";
// The third argument is the temporary table's name and the error comes fourth; swapping them would
// still format, but read wrongly.
inline constexpr std::u16string_view kRestructureRename =
    u"Error - %s table '%s' failed. Cannot rename temporary table '%s' due to error: \r\n%s\r\n";
inline constexpr std::u16string_view kRestructureCommit =
    u"Error - %s table '%s' failed. The change could not be committed and was undone due to error: \r\n%s\r\n";

// The import and export texts take the error as their single argument; they name neither the table
// nor the operation word.
inline constexpr std::u16string_view kImportCreate = u"Error importing table. Cannot create table due to error: %s\r\n";
inline constexpr std::u16string_view kImportCopy = u"Error importing table. Cannot copy data due to error: %s\r\n";
inline constexpr std::u16string_view kExportCreate = u"Error exporting table. Cannot create table due to error: %s\r\n";
inline constexpr std::u16string_view kExportOpen =
    u"Error exporting table. Cannot open destination table due to error: %s\r\n";
inline constexpr std::u16string_view kExportCopy = u"Error exporting table. Cannot copy data due to error: %s\r\n";

// Name prefixes of the restructure's work table and re-created keys.
inline constexpr std::u16string_view kWorkTablePrefix = u"TEMP_TABLE_";
inline constexpr std::u16string_view kForeignKeyCopyPrefix = u"DVEFKTNP_";
inline constexpr std::u16string_view kSystemTableName = u"TABLES";

// The message of the exception being handled, for a log line; one that is
// not of the platform's exception class says only "Unknown error".
inline std::u16string CurrentErrorText() {
  // Call this only from inside a catch handler. It finds the exception by throwing it again, and a
  // bare throw with no exception being handled ends the program through std::terminate.
  try {
    // Rethrowing lets the clauses below sort the exception by type, so callers that caught it with
    // an ellipsis need not know what it was.
    throw;
  } catch (const platform::Exception& e) {
    // Caught by reference, so a derived exception is not sliced. The text is returned by value and
    // stays valid after the handler ends.
    return e.Message();
  } catch (...) {
    // An exception of no class of ours: the log line names it with the stand-in text.
    return std::u16string(tbtext::kUnknownError);
  }
}

}  // namespace dve::tbtext
