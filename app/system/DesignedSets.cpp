/*
 * Makes table and query components with their properties set and does not open them. An empty text
 * skips its setter, so that property stays as the component's constructor left it.
 */
#include "app/system/DesignedSets.h"

namespace dovra {

dve::TDVETable* DesignTable(platform::TComponent* owner, std::u16string_view name, std::u16string_view table,
                            const char* alias, std::u16string_view filter, std::u16string_view index) {
  auto* t = new dve::TDVETable(owner);
  t->SetName(std::u16string(name));
  t->SetDatabaseName(alias);
  if (!table.empty()) t->SetTableName(std::u16string(table));
  if (!index.empty()) t->SetIndexName(std::u16string(index));
  if (!filter.empty()) {
    t->SetFilter(std::u16string(filter));
    t->SetFiltered(true);
  }
  return t;
}

dve::TDVEQuery* DesignQuery(platform::TComponent* owner, std::u16string_view name, std::u16string_view sql,
                            bool readOnly) {
  auto* q = new dve::TDVEQuery(owner);
  q->SetName(std::u16string(name));
  // Tables take their alias as a parameter, queries do not: this one is fixed.
  q->SetDatabaseName("DBBrevane");
  if (!sql.empty()) q->SetSQLText(sql);
  q->SetReadOnly(readOnly);
  return q;
}

}  // namespace dovra
