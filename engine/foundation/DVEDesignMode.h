// Whether the engine runs inside a form designer: set by a database or
// dataset component made on a design-time owner, copied by every cursor.
// Cleared when the engine starts.
#pragma once

namespace dve {

extern bool DVEDesignMode;

}  // namespace dve
