#include "app/modules/pictures/hv9010.h"

#include "app/system/DesignedSets.h"

namespace dovra {

Tdm9010* dm9010 = nullptr;

Tdm9010::Tdm9010(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9010");
  tbhv_imag_hist = DesignTable(this, u"tbhv_imag_hist", u"hv_imag_hist");
  tbhv_imag_main = DesignTable(this, u"tbhv_imag_main", u"hv_imag_main");
  tbhv_imag_group = DesignTable(this, u"tbhv_imag_group", u"hv_imag_group");
  tbhv_imag_type = DesignTable(this, u"tbhv_imag_type", u"hv_imag_type");
  tbhv_imag_directory = DesignTable(this, u"tbhv_imag_directory", u"hv_imag_directory");
  tbhv_imag_album_year = DesignTable(this, u"tbhv_imag_album_year", u"hv_imag_album_year");
  tbhv_imag_album_yearmonth = DesignTable(this, u"tbhv_imag_album_yearmonth", u"hv_imag_album_yearmonth");
  tbhv_imag_album_directory = DesignTable(this, u"tbhv_imag_album_directory", u"hv_imag_album_directory");
  tbhv_imag_album_peopl = DesignTable(this, u"tbhv_imag_album_peopl", u"hv_imag_album_peopl");
  tbhv_imag_album_place = DesignTable(this, u"tbhv_imag_album_place", u"hv_imag_album_place");
  tbhv_imag_album_event = DesignTable(this, u"tbhv_imag_album_event", u"hv_imag_album_event");
  tbhv_free_type = DesignTable(this, u"tbhv_free_type", u"hv_free_type");
  tbhv_free_lang = DesignTable(this, u"tbhv_free_lang", u"hv_free_lang");
  tbhv_free_sett = DesignTable(this, u"tbhv_free_sett", u"hv_free_sett");
  dm9010 = this;
}

Tdm9010::~Tdm9010() {
  if (dm9010 == this) dm9010 = nullptr;
}

}  // namespace dovra
