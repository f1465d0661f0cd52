#include "data/Product.h"

#include <algorithm>
#include <system_error>

#include "platform/rtl/Encoding.h"

// Set by data/CMakeLists.txt.
#ifndef DOVRA_PRODUCT_BUILD
#error "DOVRA_PRODUCT_BUILD is not defined"
#endif

namespace dovra {

std::u16string ProductBuild() {
  return platform::Utf8ToUtf16(DOVRA_PRODUCT_BUILD);
}
std::u16string ProductRelease() {
  return platform::Utf8ToUtf16(DOVRA_PRODUCT_RELEASE);
}
std::u16string ProductWebsite() {
  return platform::Utf8ToUtf16(DOVRA_WEBSITE);
}
std::u16string ProductEmail() {
  return platform::Utf8ToUtf16(DOVRA_EMAIL);
}
std::u16string ProductProbeUrl() {
  return platform::Utf8ToUtf16(DOVRA_PROBE_URL);
}

std::filesystem::path ShippedMasterPath(const std::filesystem::path& programFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::weakly_canonical(fs::absolute(programFile), ec);
  const fs::path installed = (program.parent_path() / DOVRA_INSTALLED_MASTER_FROM_BIN).lexically_normal();
  // An installed program finds the master beside its bin folder, also when
  // it was installed into a folder of the build tree.
  if (fs::is_regular_file(installed, ec)) return installed;
  const fs::path tree = fs::weakly_canonical(fs::path(DOVRA_BUILD_TREE), ec);
  const auto [treeEnd, programAt] = std::mismatch(tree.begin(), tree.end(), program.begin(), program.end());
  if (!tree.empty() && treeEnd == tree.end()) return fs::path(DOVRA_BUILD_TREE_MASTER);
  return installed;
}

}  // namespace dovra
