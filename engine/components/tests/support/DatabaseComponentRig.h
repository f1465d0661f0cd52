// Database components of a session of their own, owned by one component for
// the test's length; the default session is put to rest afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "platform/rtl/Encoding.h"

namespace dve::testing {

class DatabaseComponentTest : public ::testing::Test {
 protected:
  explicit DatabaseComponentTest(std::string sessionName) : FSessionName(std::move(sessionName)) {}
  void SetUp() override {
    session = std::make_unique<TDVESession>(nullptr);
    session->SetSessionName(FSessionName);
    owner = std::make_unique<platform::TComponent>(nullptr);
  }
  void TearDown() override {
    owner.reset();
    session.reset();
    DVEDefaultSession()->SetActive(false);
  }
  // A closed component in the test's session; path empty: no file name.
  TDVEDatabase* Make(const std::string& name, const std::string& path) {
    auto* db = new TDVEDatabase(owner.get());
    db->SetSession(session.get());
    db->SetDatabaseName(name);
    if (!path.empty()) db->SetDatabaseFileName(platform::AnsiToWide(path));
    return db;
  }

  std::unique_ptr<TDVESession> session;
  std::unique_ptr<platform::TComponent> owner;

 private:
  std::string FSessionName;
};

// The files of a folder whose names begin with the engine's temporary prefix.
inline std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("DVE")) found.push_back(entry.path().string());
  return found;
}

}  // namespace dve::testing
