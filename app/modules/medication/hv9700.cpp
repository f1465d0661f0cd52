/*
 * Builds the medication data module in its constructor: each table and query is made as a
 * component of the module and kept in a member pointer. A last pass then reads the parameters out
 * of each query's SQL, and dm9700 is pointed at the finished module. Nothing is opened or executed
 * here; callers set a query's parameters by name and open or run it themselves. The destructor
 * takes the module out of dm9700 again.
 */
#include "app/modules/medication/hv9700.h"

#include "app/system/DesignedSets.h"
#include "engine/foundation/DVEWideStringList.h"

namespace dovra {

Tdm9700* dm9700 = nullptr;

// The parameter pass walks the components that exist at that moment, so a query made after it
// would be passed over. Tables fail the cast to TDVEQuery and are skipped.
Tdm9700::Tdm9700(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9700");
  tbhv_medc_doctor = DesignTable(this, u"tbhv_medc_doctor", u"hv_medc_doctor");
  tbhv_medc_drtype = DesignTable(this, u"tbhv_medc_drtype", u"hv_medc_drtype");
  tbhv_medc_format = DesignTable(this, u"tbhv_medc_format", u"hv_medc_format");
  tbhv_medc_hist = DesignTable(this, u"tbhv_medc_hist", u"hv_medc_hist");
  tbhv_medc_illness = DesignTable(this, u"tbhv_medc_illness", u"hv_medc_illness");
  tbhv_medc_pharma = DesignTable(this, u"tbhv_medc_pharma", u"hv_medc_pharma");
  tbhv_medc_desc = DesignTable(this, u"tbhv_medc_desc", u"hv_medc_desc");
  // The only table here whose name can't be read off its component name, and the only one not left
  // to DesignTable's defaults.
  tbhv_medc_data_query =
      DesignTable(this, u"tbhv_medc_data_query", u"hv_medc_query", "DBBrevane", u"", u"@hv_medc_query_numb");
  tbhv_medc_recept = DesignTable(this, u"tbhv_medc_recept", u"hv_medc_recept");
  tbhv_medc_supplier = DesignTable(this, u"tbhv_medc_supplier", u"hv_medc_supplier");
  tbhv_medc_usage = DesignTable(this, u"tbhv_medc_usage", u"hv_medc_usage");
  tbhv_medc_reference = DesignTable(this, u"tbhv_medc_reference", u"hv_medc_reference");
  tbhv_medc_official = DesignTable(this, u"tbhv_medc_official", u"hv_medc_official");
  // One row per line, so a prescription with three lines of status 0 gives three rows. Both joins
  // are inner: a line whose prescription or owner row is gone drops out. MyOwner comes from the
  // prescription's owner, not from the line's own owner column. The prescription's status is
  // returned but not filtered on. Aliased columns are found only under their alias.
  quhv_medc_complete =
      DesignQuery(this, u"quhv_medc_complete",
                  u"SELECT TOP 1000000000 mh.hv_medc_hist_id AS ID, mh.hv_medc_hist_recept_id AS receptid,\n"
                  u"mh.hv_medc_hist_desc AS Description, mh.hv_medc_hist_poso_date_begin AS MyBeginDate,\n"
                  u"mh.hv_medc_hist_illness_desc AS Myillness, mh.hv_medc_hist_poso_date_end AS MyEndDate,\n"
                  u"mh.hv_medc_hist_active_status AS MyActive, mh.hv_medc_hist_format_desc AS MyFormat,\n"
                  u"mh.hv_medc_hist_supplier_desc, mh.hv_medc_hist_official_desc, mh.hv_medc_hist_register_datetime,\n"
                  u"mh.hv_medc_hist_reference, mh.hv_medc_hist_itemnumber_inrecept,\n"
                  u"mr.hv_medc_recept_date_recept AS myreceptdate, mr.hv_medc_recept_doctor_desc AS mydoctor,\n"
                  u"mr.hv_medc_recept_drtype_desc AS mydrtype, mr.hv_medc_recept_pharma_desc AS mypharma,\n"
                  u"mr.hv_medc_recept_items_count, mr.hv_medc_recept_reference, mr.hv_medc_recept_active_status,\n"
                  u"mr.hv_medc_recept_register_datetime, mr.hv_medc_recept_date_now, so.hv_syst_owner_desc AS MyOwner\n"
                  u"FROM hv_medc_hist mh\n"
                  u"INNER JOIN hv_medc_recept mr ON mh.hv_medc_hist_recept_id = mr.hv_medc_recept_id\n"
                  u"INNER JOIN hv_syst_owner so ON mr.hv_medc_recept_owner_id = so.hv_syst_owner_id\n"
                  u"WHERE mh.hv_medc_hist_active_status = 0\n"
                  u"ORDER BY mh.hv_medc_hist_desc",
                  true);
  quhv_medc_hist_full = DesignQuery(this, u"quhv_medc_hist_full",
                                    u"SELECT TOP 1000000000 * FROM hv_medc_hist\n"
                                    u"WHERE hv_medc_hist_id = :ActualRecord",
                                    true);
  // The row stays in the table; with param0 = -2 it merely leaves the two queries that ask for
  // status 0. The prescription's open count is not touched, so the caller has to keep it in step.
  quhv_medc_hist_delete = DesignQuery(this, u"quhv_medc_hist_delete",
                                      u"UPDATE hv_medc_hist SET hv_medc_hist_active_status = :param0,\n"
                                      u"hv_medc_hist_register_datetime = :param1\n"
                                      u"WHERE hv_medc_hist_id = :ActualRecord");
  // The outer join keeps a prescription whose owner row is gone: it still gives its row, with
  // myowner null.
  quhv_medc_recept_full =
      DesignQuery(this, u"quhv_medc_recept_full",
                  u"SELECT TOP 1000000000 mr.hv_medc_recept_id AS ID, mr.hv_medc_recept_doctor_desc AS mydoctor,\n"
                  u"mr.hv_medc_recept_drtype_desc AS mydrtype, mr.hv_medc_recept_pharma_desc AS mypharma,\n"
                  u"so.hv_syst_owner_desc AS myowner, mr.hv_medc_recept_date_recept AS mydate,\n"
                  u"mr.hv_medc_recept_reference, mr.hv_medc_recept_register_datetime, mr.hv_medc_recept_date_now,\n"
                  u"mr.hv_medc_recept_active_status, mr.hv_medc_recept_items_count, mr.hv_medc_recept_items_open,\n"
                  u"mr.hv_medc_recept_owner_id\n"
                  u"FROM hv_medc_recept mr\n"
                  u"LEFT OUTER JOIN hv_syst_owner so ON mr.hv_medc_recept_owner_id = so.hv_syst_owner_id\n"
                  u"WHERE mr.hv_medc_recept_id = :ActualRecord",
                  true);
  quhv_medc_delete_real = DesignQuery(this, u"quhv_medc_delete_real");
  // No condition on status, so ended and deleted lines are listed too.
  quhv_medc_copy_select_medc = DesignQuery(this, u"quhv_medc_copy_select_medc",
                                           u"SELECT TOP 1000000000 hv_medc_hist_id FROM hv_medc_hist\n"
                                           u"WHERE hv_medc_hist_recept_id = :receptid\n"
                                           u"ORDER BY hv_medc_hist_id",
                                           true);
  // Gives one row even without active lines, with mycount 0. It has no joins, so it can count a
  // line that quhv_medc_complete drops.
  quhv_medc_count_active = DesignQuery(this, u"quhv_medc_count_active",
                                       u"SELECT COUNT(*) AS mycount FROM hv_medc_hist\n"
                                       u"WHERE hv_medc_hist_active_status = 0",
                                       true);
  // Lines hold their own copy of the owner, which this brings level with the prescription's. Ended
  // and deleted lines are changed as well.
  quhv_medc_hist_update_user = DesignQuery(this, u"quhv_medc_hist_update_user",
                                           u"UPDATE hv_medc_hist SET hv_medc_hist_owner_id = :userid\n"
                                           u"WHERE hv_medc_hist_recept_id = :receptid");
  // The design's parameters, as the module's stored form holds them.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* q = dynamic_cast<dve::TDVEQuery*>(Components(i))) q->Params().ParseSQL(q->SQL().GetText(), true);
  // Set last, so dm9700 never points at a module whose queries are still being made. A second
  // module takes the pointer over from the first.
  dm9700 = this;
}

// The test matters when two modules overlap: with A made, then B, deleting A leaves dm9700 on B.
Tdm9700::~Tdm9700() {
  if (dm9700 == this) dm9700 = nullptr;
}

}  // namespace dovra
