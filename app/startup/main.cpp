// Dovra: the household organiser.
#include "app/startup/Entry.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/vcl/Application.h"

int main(int argc, char** argv) {
  dve::TDVEEngineScope engine;
  platform::vcl::TApplication app(argc, argv);
  return dovra::RunEntry(app);
}
