// Dovra: the household organiser.
#include "app/startup/StartSequence.h"

int main(int argc, char** argv) {
  return dovra::DovraMain(argc, argv);
}
