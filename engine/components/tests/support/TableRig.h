// Tables of the engine's memory database for the table component's tests:
// each rig makes a table of a name no other test uses and fills it.
//   people: ID integer, NAME string(20), TOWN string(20)
//     index BY_NAME (NAME), BY_TOWN_NAME (TOWN;NAME), NAME (TOWN)
//     1 Anna Bern, 2 Carl Bern, 3 Bea Chur, 4 Dora Aarau (physical order)
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVETable.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"

namespace dve::testing {

struct Person {
  int32_t id;
  const char16_t* name;
  const char16_t* town;
};

inline const std::vector<Person>& People() {
  static const std::vector<Person> people = {
      {1, u"Anna", u"Bern"}, {2, u"Carl", u"Bern"}, {3, u"Bea", u"Chur"}, {4, u"Dora", u"Aarau"}};
  return people;
}

// A name no other test uses in this run.
inline std::u16string UniqueTableName(const char16_t* stem) {
  static int serial = 0;
  return std::u16string(stem) + u"_" + platform::AnsiToWide(std::to_string(++serial));
}

// A closed table component on a new memory table of the given definitions.
inline std::unique_ptr<TDVETable> MemoryTable(const std::u16string& name) {
  auto t = std::make_unique<TDVETable>(nullptr);
  t->SetInMemory(true);
  t->SetTableName(name);
  return t;
}

// The people table, created by opening a memory table with definitions.
inline std::unique_ptr<TDVETable> PeopleTable(const std::vector<Person>& people = People()) {
  auto t = MemoryTable(UniqueTableName(u"PEOPLE"));
  t->FieldDefs().Add(u"ID", platform::ftInteger);
  t->FieldDefs().Add(u"NAME", platform::ftString, 20);
  t->FieldDefs().Add(u"TOWN", platform::ftString, 20);
  t->IndexDefs().Add(u"BY_NAME", u"NAME", 0);
  t->IndexDefs().Add(u"BY_TOWN_NAME", u"TOWN;NAME", 0);
  t->IndexDefs().Add(u"NAME", u"TOWN", 0);
  t->Open();
  for (const Person& p : people) {
    t->Append();
    t->FieldByName(u"ID")->SetAsInteger(p.id);
    t->FieldByName(u"NAME")->SetAsString(p.name);
    t->FieldByName(u"TOWN")->SetAsString(p.town);
    t->Post();
  }
  t->First();
  return t;
}

// The values of one field from the current record to the end.
inline std::vector<std::u16string> Column(TDVETable& t, const char16_t* field) {
  std::vector<std::u16string> values;
  for (; !t.Eof(); t.Next()) values.push_back(t.FieldByName(field)->AsString());
  return values;
}

inline std::vector<std::u16string> Names(TDVETable& t) {
  t.First();
  return Column(t, u"NAME");
}

template <class F>
::testing::AssertionResult RaisesDatabaseError(F&& f, const std::u16string& message) {
  try {
    f();
  } catch (const platform::EDatabaseError& e) {
    if (e.Message() == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "message \"" << e.what() << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "other exception: " << e.what();
  }
  return ::testing::AssertionFailure() << "nothing raised";
}

}  // namespace dve::testing

#define EXPECT_DB_ERROR(stmt, message) EXPECT_TRUE(::dve::testing::RaisesDatabaseError([&] { stmt; }, message))
