// dvfiles help: each subcommand with the keys it prints.
#include "tools/dvfiles/Dvfiles.h"

namespace dvfiles {
namespace {

void Help(Context& context) {
  toolframe::PrintHelp(context, "dvfiles",
                       "dvfiles: what the program's imports read from other programs' files, one \"key<TAB>value\" "
                       "line a field (exit 0 read, 1 refused with the import's message, 2 usage)",
                       22);
}

const Registration kHelp({"help", "help", "lists the subcommands and their keys", 0, 0, {}, &Help});

}  // namespace
}  // namespace dvfiles
