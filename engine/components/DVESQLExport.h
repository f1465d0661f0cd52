// Tables and views written as SQL text in the engine's own dialect: the
// statements that drop and create the object, its secondary indexes, its
// rows as INSERT statements and its foreign keys as ALTER TABLE statements.
// The local cursor exports one object, the local session every object of a
// database; both run the per-object export below.
#pragma once

#include <string>

#include "engine/foundation/DVESQLExportChoices.h"

namespace dve {

class TDVECursor;
class TDVEVariant;

// Appends the object of an open table cursor, or of a view cursor, to
// result, and its foreign-key statements to foreignKeys. Errors of reading
// records and values pass through; the cursor's record buffer and position
// are restored on every path.
void DVEExportObjectToSQL(TDVECursor& cursor, std::u16string& result, std::u16string& foreignKeys,
                          const TDVESQLExportChoices& choices);

// A value as the export writes it, which the SQL layer reads back to the
// same value: NULL, quoted text with inner quotes doubled, TODATE(...) for
// dates and times, TOBLOB(...) for BLOB bytes, numbers with "." and as many
// digits as they need, everything else as its text.
std::u16string DVESQLValueText(const TDVEVariant& value);

}  // namespace dve
