#include "app/modules/documents/hv9400.h"

#include "app/system/DesignedSets.h"

namespace dovra {

Tdm9400* dm9400 = nullptr;

Tdm9400::Tdm9400(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9400");
  tbhv_todo_hist = DesignTable(this, u"tbhv_todo_hist", u"hv_todo_hist");
  tbhv_todo_type = DesignTable(this, u"tbhv_todo_type", u"hv_todo_type");
  tbhv_todo_reference = DesignTable(this, u"tbhv_todo_reference", u"hv_todo_reference");
  tbhv_todo_data_query =
      DesignTable(this, u"tbhv_todo_data_query", u"hv_todo_query", "DBBrevane", u"", u"@hv_todo_query_numb");
  dm9400 = this;
}

Tdm9400::~Tdm9400() {
  if (dm9400 == this) dm9400 = nullptr;
}

}  // namespace dovra
