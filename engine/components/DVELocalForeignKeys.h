// The foreign-key search conditions of the table layer, built with the SQL
// layer's expressions for the local engine, which installs them when it
// starts.
#pragma once

#include "engine/storage/DVEForeignKeyConditions.h"

namespace dve {

const TDVEForeignKeyConditions& DVELocalForeignKeyConditions();

}  // namespace dve
