#include "app/modules/people/hv9200.h"

#include "app/system/DesignedSets.h"

namespace dovra {

Tdm9200* dm9200 = nullptr;

Tdm9200::Tdm9200(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9200");
  tbhv_peop_hist = DesignTable(this, u"tbhv_peop_hist", u"hv_peop_hist");
  tbhv_peop_anni = DesignTable(this, u"tbhv_peop_anni", u"hv_peop_anni");
  tbhv_peop_catg = DesignTable(this, u"tbhv_peop_catg", u"hv_peop_catg");
  tbhv_peop_phone = DesignTable(this, u"tbhv_peop_phone", u"hv_peop_phone");
  tbhv_peop_reference = DesignTable(this, u"tbhv_peop_reference", u"hv_peop_reference");
  tbhv_peop_data_query =
      DesignTable(this, u"tbhv_peop_data_query", u"hv_peop_query", "DBBrevane", u"", u"@hv_peop_query_numb");
  tbhv_peop_anni_query =
      DesignTable(this, u"tbhv_peop_anni_query", u"hv_peop_query", "DBBrevane", u"hv_peop_query_type = '0'");
  tbhv_peop_child = DesignTable(this, u"tbhv_peop_child", u"hv_peop_child");
  tbhv_peop_social = DesignTable(this, u"tbhv_peop_social", u"hv_peop_social");
  tbhv_peop_wema = DesignTable(this, u"tbhv_peop_wema", u"hv_peop_wema");
  tbhv_peop_import = DesignTable(this, u"tbhv_peop_import", u"hv_peop_import");
  tbhv_peop_repo_outlook = DesignTable(this, u"tbhv_peop_repo_outlook", u"hv_peop_repo_outlook");
  tbhv_peop_calendar =
      DesignTable(this, u"tbhv_peop_calendar", u"hv_peop_calendar", "DBBrevane", u"", u"@hv_peop_calendar_month");
  tbhv_peop_calendar_photo = DesignTable(this, u"tbhv_peop_calendar_photo", u"hv_peop_calendar_photo");
  dm9200 = this;
}

Tdm9200::~Tdm9200() {
  if (dm9200 == this) dm9200 = nullptr;
}

}  // namespace dovra
