// dvfiles: the shared command frame; each subcommand registers itself.
#include "tools/dvfiles/Dvfiles.h"

int main(int argc, char** argv) {
  return toolframe::Main({"dvfiles", nullptr}, argc, argv);
}
