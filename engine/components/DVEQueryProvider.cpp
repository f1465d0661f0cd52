// The provider's statement step of the engine dataset: a new query runs the
// statement in the engine's SQL.
#include <memory>
#include <string_view>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEQuery.h"
#include "platform/db/Params.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

std::unique_ptr<TDVEQuery> DVENewProviderQuery(TDVEDataSet& dataSet, std::u16string_view sql,
                                               platform::TParams* params) {
  auto query = std::make_unique<TDVEQuery>(nullptr);
  query->SetInMemory(dataSet.InMemory());
  query->SetDatabaseName(dataSet.DatabaseName());
  query->SetSessionName(dataSet.SessionName());
  query->SetSQLText(TDVEDataSet::ProviderSQLToEngineSQL(sql));
  if (params != nullptr) {
    platform::TParams& own = query->Params();
    if (own.IsEmpty()) {
      own.Assign(params);
    } else {
      // The text's own names stay; the caller's values go by position.
      const int32_t ownCount = own.Count();
      for (int32_t i = 0; i < params->Count(); ++i) {
        const platform::TParam& from = *params->Items(i);
        if (i < ownCount)
          own.Items(i)->Assign(from);
        else
          own.CreateParam(from.DataType(), from.Name(), from.ParamType())->Assign(from);
      }
    }
  }
  return query;
}

int32_t TDVEDataSet::PSExecuteStatement(std::u16string_view sql, platform::TParams* params,
                                        std::unique_ptr<TDVEQuery>* resultSet) {
  const bool hadFlag = DatabaseUse(dbuse::kProvider);
  SetDatabaseUse(dbuse::kProvider, true);
  platform::TScopeExit back([&dataSet = *this, hadFlag = hadFlag] {
    if (!hadFlag) dataSet.SetDatabaseUse(dbuse::kProvider, false);
  });

  std::unique_ptr<TDVEQuery> own = DVENewProviderQuery(*this, sql, params);
  TDVEQuery* query = own.get();
  // Given a place, the caller gets the query even when it fails.
  if (resultSet != nullptr) *resultSet = std::move(own);
  query->ExecSQL();
  return query->RowsAffected();
}

}  // namespace dve
