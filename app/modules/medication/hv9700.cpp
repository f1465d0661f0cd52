#include "app/modules/medication/hv9700.h"

#include "app/system/DesignedSets.h"

namespace dovra {

Tdm9700* dm9700 = nullptr;

Tdm9700::Tdm9700(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9700");
  tbhv_medc_doctor = DesignTable(this, u"tbhv_medc_doctor", u"hv_medc_doctor");
  tbhv_medc_drtype = DesignTable(this, u"tbhv_medc_drtype", u"hv_medc_drtype");
  tbhv_medc_format = DesignTable(this, u"tbhv_medc_format", u"hv_medc_format");
  tbhv_medc_hist = DesignTable(this, u"tbhv_medc_hist", u"hv_medc_hist");
  tbhv_medc_illness = DesignTable(this, u"tbhv_medc_illness", u"hv_medc_illness");
  tbhv_medc_pharma = DesignTable(this, u"tbhv_medc_pharma", u"hv_medc_pharma");
  tbhv_medc_desc = DesignTable(this, u"tbhv_medc_desc", u"hv_medc_desc");
  tbhv_medc_data_query =
      DesignTable(this, u"tbhv_medc_data_query", u"hv_medc_query", "DBBrevane", u"", u"@hv_medc_query_numb");
  tbhv_medc_recept = DesignTable(this, u"tbhv_medc_recept", u"hv_medc_recept");
  tbhv_medc_supplier = DesignTable(this, u"tbhv_medc_supplier", u"hv_medc_supplier");
  tbhv_medc_usage = DesignTable(this, u"tbhv_medc_usage", u"hv_medc_usage");
  tbhv_medc_reference = DesignTable(this, u"tbhv_medc_reference", u"hv_medc_reference");
  tbhv_medc_official = DesignTable(this, u"tbhv_medc_official", u"hv_medc_official");
  dm9700 = this;
}

Tdm9700::~Tdm9700() {
  if (dm9700 == this) dm9700 = nullptr;
}

}  // namespace dovra
