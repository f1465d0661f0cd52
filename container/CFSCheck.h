// The read-only check of a whole container: every live entry's name and
// parent, each file's map and data pages, pages owned twice, the
// free-space maps, and pages marked in use that nothing owns. cfstool
// check prints what it finds; a backup refuses a container it finds
// damaged, and a restore one it stages.
#pragma once

#include <string>
#include <vector>

namespace cfs {

class TContainerFileSystem;

// One line per problem, empty when the container is whole; names in the
// container's 8-bit code page, between double quotes. Nothing is written.
std::vector<std::string> CFSCheckContainer(TContainerFileSystem& cfs);

}  // namespace cfs
