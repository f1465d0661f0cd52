// dvetool: the shared command frame, with the engine's units started around
// every subcommand.
#include "engine/foundation/DVEEngine.h"
#include "tools/dvetool/Dvetool.h"

namespace {

void RunInEngine(const dvetool::Command& command, dvetool::Context& context) {
  dve::TDVEEngineScope engine;
  command.run(context);
}

}  // namespace

int main(int argc, char** argv) {
  return toolframe::Main({"dvetool", &RunInEngine}, argc, argv);
}
