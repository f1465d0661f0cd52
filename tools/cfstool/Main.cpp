// cfstool: the shared command frame; the container's errors end a command
// as any other exception does (exit 1, the message on standard error).
#include "tools/cfstool/CfsTool.h"

int main(int argc, char** argv) {
  return toolframe::Main({"cfstool", nullptr}, argc, argv);
}
