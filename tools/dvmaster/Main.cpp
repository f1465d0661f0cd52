// dvmaster: the shared command frame, with the engine's units started
// around every subcommand.
#include "engine/foundation/DVEEngine.h"
#include "tools/toolframe/ToolFrame.h"

namespace {

void RunInEngine(const toolframe::Command& command, toolframe::Context& context) {
  dve::TDVEEngineScope engine;
  command.run(context);
}

}  // namespace

int main(int argc, char** argv) {
  return toolframe::Main({"dvmaster", &RunInEngine}, argc, argv);
}
