#include "app/modules/calendar/hv9600.h"

#include "app/system/DesignedSets.h"

namespace dovra {

Tdm9600* dm9600 = nullptr;

Tdm9600::Tdm9600(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9600");
  tbhv_plan_hist = DesignTable(this, u"tbhv_plan_hist", u"hv_plan_hist");
  tbhv_plan_data_query = DesignTable(this, u"tbhv_plan_data_query", u"hv_plan_query");
  tbhv_plan_reference = DesignTable(this, u"tbhv_plan_reference", u"hv_plan_reference");
  tbhv_plan_type = DesignTable(this, u"tbhv_plan_type", u"hv_plan_type");
  tbhv_plan_repo_6000 = DesignTable(this, u"tbhv_plan_repo_6000", u"hv_plan_repo_6000");
  tbhv_plan_repo_month = DesignTable(this, u"tbhv_plan_repo_month", u"hv_plan_repo_month");
  tbhv_plan_repo_week = DesignTable(this, u"tbhv_plan_repo_week", u"hv_plan_repo_week");
  tbhv_plan_dates = DesignTable(this, u"tbhv_plan_dates", u"hv_plan_dates");
  tbhv_plan_multi = DesignTable(this, u"tbhv_plan_multi", u"hv_plan_multi");
  tbhv_plan_Dpage = DesignTable(this, u"tbhv_plan_Dpage", u"hv_plan_DPage");
  dm9600 = this;
}

Tdm9600::~Tdm9600() {
  if (dm9600 == this) dm9600 = nullptr;
}

}  // namespace dovra
