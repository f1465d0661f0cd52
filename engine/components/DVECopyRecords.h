// Copying the records of one dataset into another: fields matched by name or
// by position, every problem written to a text log (nothing is raised),
// progress in whole percent through the source's or the destination's table
// progress event, and, for imports, restructures and repairs into an engine
// dataset, the autoincrement values stored as they come with each counter
// set after the copied values.
#pragma once

#include <string>

#include "engine/components/DVEDatabase.h"

namespace platform {
class TDataSet;
}

namespace dve {

class TDVEWideStringList;

// The progress event of a table. The copy reports through it when the
// dataset that carries its progress has one.
class TDVETableProgressReporter {
 public:
  TDVETableProgress OnProgress;

 protected:
  TDVETableProgressReporter() = default;
  ~TDVETableProgressReporter() = default;
};

// Copies every record of source into dest. fieldNames (may be nil) names,
// by position, the destination field of each source field when matching is
// not by name. log ends empty when every record and value was copied.
void CopyDataSetRecords(platform::TDataSet& source, platform::TDataSet& dest, bool progressOnSource,
                        TDVETableOperation operation, bool matchByName, TDVEWideStringList* fieldNames,
                        std::u16string& log);

// The copy of INSERT ... SELECT from a source read while the rows are
// written (not from a copy of its rows): by position, as
// CopyDataSetRecords with tbopCopy, except that a record the source cannot
// give raises that error instead of ending the copy with a log entry, so
// that the statement fails as a read of its query would have before any
// row was written.
void CopyStreamedRecords(platform::TDataSet& source, platform::TDataSet& dest, TDVEWideStringList* fieldNames,
                         std::u16string& log);

}  // namespace dve
