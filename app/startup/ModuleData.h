// The modules' data modules over the open system data, made as the start
// makes them, for the tests and benchmarks that need the module tables
// without the start's creation table.
#pragma once

#include <memory>
#include <vector>

#include "app/modules/bank/hv9500.h"
#include "app/modules/books/hv9100.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/collections/hv9800.h"
#include "app/modules/documents/hv9300.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/medication/hv9700.h"
#include "app/modules/people/hv9200.h"
#include "app/modules/pictures/hv9010.h"

namespace dovra {

inline std::vector<std::unique_ptr<platform::TDataModule>> MakeModuleData() {
  std::vector<std::unique_ptr<platform::TDataModule>> modules;
  modules.push_back(std::make_unique<Tdm9010>(nullptr));
  modules.push_back(std::make_unique<Tdm9100>(nullptr));
  modules.push_back(std::make_unique<Tdm9200>(nullptr));
  modules.push_back(std::make_unique<Tdm9300>(nullptr));
  modules.push_back(std::make_unique<Tdm9400>(nullptr));
  modules.push_back(std::make_unique<Tdm9500>(nullptr));
  modules.push_back(std::make_unique<Tdm9600>(nullptr));
  modules.push_back(std::make_unique<Tdm9700>(nullptr));
  modules.push_back(std::make_unique<Tdm9800>(nullptr));
  for (const auto& m : modules) m->DoCreate();
  return modules;
}

}  // namespace dovra
