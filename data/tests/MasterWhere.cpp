// Prints the master database this program would copy: the test of the
// install runs it from the build tree and from an installed bin folder.
#include <filesystem>
#include <iostream>

#include "data/Product.h"

int main() {
  std::cout << dovra::ShippedMasterPath(std::filesystem::read_symlink("/proc/self/exe")).string() << "\n";
  return 0;
}
