/*
 * Removes everything stored under the "free" collection, in a fixed order: backup, list of picture
 * files, deletion of rows in one transaction, deletion of files. A failed backup returns before
 * any change, with the reason in the result. Errors from the database are not caught here, so a
 * failure in the transaction leaves the function before any picture is deleted.
 */
#include "app/modules/collections/CompFreeEmpty.h"

#include <vector>

#include "app/modules/collections/hv9800.h"
#include "app/system/RecordPictures.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"

namespace dovra {

namespace {

// The tables that keep a collection column, with that column.
constexpr std::pair<const char16_t*, const char16_t*> kFreeRows[] = {
    {u"hv_comp_hist", u"hv_comp_hist_compwinepost"},     {u"hv_comp_move", u"hv_comp_move_compwinepost"},
    {u"hv_comp_catg", u"hv_comp_catg_compwinepost"},     {u"hv_comp_type", u"hv_comp_type_compwinepost"},
    {u"hv_comp_class", u"hv_comp_class_compwinepost"},   {u"hv_comp_location", u"hv_comp_location_compwinepost"},
    {u"hv_comp_extern", u"hv_comp_extern_compwinepost"}, {u"hv_comp_reference", u"hv_comp_reference_compwinepost"},
};

void Exec(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.ExecSQL();
}

void RereadTables() {
  // The data module may not exist yet; then there are no open tables to bring up to date.
  if (!dm9800) return;
  for (int32_t i = 0; i < dm9800->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<dve::TDVETable*>(dm9800->Components(i)); t && t->Active()) {
      // Cancel comes before Refresh so that an edit still open is dropped, not kept against a row
      // that was just deleted.
      t->Cancel();
      t->Refresh();
    }
}

}  // namespace

TFreeEmptied EmptyFreeCollection(TMainWindowServices& w, int32_t backupSlot) {
  if (!w.MaintenanceJobs) return {.Done = false, .Reason = u"no maintenance jobs to make the backup", .Items = 0};
  const TMaintenanceOutcome backup = w.MaintenanceJobs->Backup(backupSlot);
  if (!backup.Done) return {.Done = false, .Reason = u"the backup failed: " + backup.Reason, .Items = 0};
  // The paths are built from the item rows, so they must be collected before the transaction
  // deletes those rows.
  std::vector<std::u16string> pictures;
  {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(
        u"select hv_comp_hist_reference, hv_comp_hist_image_yn from hv_comp_hist where "
        u"hv_comp_hist_compwinepost = 'free'");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      if (q.Fields(1)->AsBoolean())
        pictures.push_back(RecordPicturePath(w.vgs_dir_images, u"free", q.Fields(0)->AsString()));
    }
  }
  int32_t removed = 0;
  RunInTransaction(
      *dm9000->DovraDataBase,
      [&] {
        dve::TDVEQuery count(nullptr);
        count.SetDatabaseName("DBBrevane");
        count.SetSQLText(u"select count(*) from hv_comp_hist where hv_comp_hist_compwinepost = 'free'");
        count.Open();
        // Counted inside the transaction and before the deletes; afterwards the count would be 0.
        removed = count.Fields(0)->AsInteger();
        // The first pair gives "delete from hv_comp_hist where hv_comp_hist_compwinepost =
        // 'free'". A new table with a collection column needs its own pair in kFreeRows, or its
        // rows survive the emptying.
        for (const auto& [table, column] : kFreeRows)
          Exec(u"delete from " + std::u16string(table) + u" where " + column + u" = 'free'");
        Exec(u"delete from hv_syst_like where hv_syst_like_link = 'free'");
        Exec(u"update hv_syst_master set hv_syst_master_last_order_free = 0");
      },
      [] { RereadTables(); });
  RereadTables();
  // The rows are gone for good before the pictures go.
  for (const std::u16string& p : pictures) DeleteRecordPicture(w, p);
  return {.Done = true, .Reason = {}, .Items = removed};
}

}  // namespace dovra
