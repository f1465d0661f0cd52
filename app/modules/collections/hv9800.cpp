#include "app/modules/collections/hv9800.h"

#include "app/system/DesignedSets.h"

namespace dovra {

Tdm9800* dm9800 = nullptr;

Tdm9800::Tdm9800(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9800");
  tbhv_comp_move = DesignTable(this, u"tbhv_comp_move", u"hv_comp_move");
  tbhv_comp_type = DesignTable(this, u"tbhv_comp_type", u"hv_comp_type");
  tbhv_comp_class = DesignTable(this, u"tbhv_comp_class", u"hv_comp_class");
  tbhv_comp_extern = DesignTable(this, u"tbhv_comp_extern", u"hv_comp_extern");
  tbhv_comp_location = DesignTable(this, u"tbhv_comp_location", u"hv_comp_location");
  tbhv_comp_hist = DesignTable(this, u"tbhv_comp_hist", u"hv_comp_hist");
  tbhv_comp_catg = DesignTable(this, u"tbhv_comp_catg", u"hv_comp_catg");
  tbhv_comp_reference = DesignTable(this, u"tbhv_comp_reference", u"hv_comp_reference");
  tbhv_comp_data_query =
      DesignTable(this, u"tbhv_comp_data_query", u"hv_comp_query", "DBBrevane", u"", u"@hv_comp_query_numb");
  tbhv_comp_import = DesignTable(this, u"tbhv_comp_import", u"hv_comp_import");
  dm9800 = this;
}

Tdm9800::~Tdm9800() {
  if (dm9800 == this) dm9800 = nullptr;
}

}  // namespace dovra
