// The further steps of the master's build, after the schema, the rows and
// the two lists: each later source (the interface texts, the help rows,
// the report rows of the modules) adds its step here, in the order the
// steps are to run.
#include "tools/dvmaster/MasterBuild.h"

namespace dvmaster {

const std::vector<BuildStep>& FurtherBuildSteps() {
  static const std::vector<BuildStep> steps = {};
  return steps;
}

}  // namespace dvmaster
