// The consistency check of an open disk database: the free-space maps
// against their header and themselves, every structure's pages claimed by
// one owner and marked in use, each table's files, page map, rows, values
// and indexes, and no page in use that nothing owns. dvetool check prints
// what it finds; a restore of a backup without a checksum runs it on the
// file it made before that file replaces anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dve {

class TDVEDiskDatabaseData;

// The problems found, one line each (line breaks of engine messages made
// spaces); empty when the file is consistent. sessionID is the session the
// database is connected under.
std::vector<std::string> DVECheckDiskDatabase(TDVEDiskDatabaseData& db, int32_t sessionID);

}  // namespace dve
