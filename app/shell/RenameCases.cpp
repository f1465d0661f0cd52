/*
 * Holds a fixed table of renamable values and builds the SQL that lists them and replaces an old
 * text with a new one. BuildCases fills the table once, Cases keeps it, and RenameCase looks a
 * case up by key; ListSql and UpdateSql then make its statements, leaving :old, :new and :mode as
 * parameters. A key is the module number times 100 plus the kind's place from 1, and RenameKinds
 * lists a module's kinds in that same order. The two must be changed in step, or an entry would
 * stand for another table's values.
 */
#include "app/shell/RenameCases.h"

#include <array>

namespace dovra {

namespace {

// Builds the usual look-up column: "hv_syst_coun" gives the column hv_syst_coun_desc. With a mode
// column the filter compares it to :mode, whose value is the case's Mode; without one there is no
// filter.
TRenameColumn Desc(const std::u16string& table, const std::u16string& modeColumn = {}) {
  return {table, table + u"_desc", modeColumn.empty() ? std::u16string() : modeColumn + u" = :mode"};
}

// Modules in one group share the same tables, and Mode tells their rows apart. Index supplies the
// hundreds of the key.
struct TModule {
  int32_t Index;
  const char16_t* Mode;
};

// The modules whose look-up tables keep a mode, and their modes.
constexpr TModule kBooks[] = {{2, u"book"}, {3, u"disc"}, {4, u"film"}};
constexpr TModule kCollections[] = {{5, u"comp"}, {6, u"wine"}, {7, u"post"}, {16, u"free"}};
constexpr TModule kDocuments[] = {{10, u"D"}, {14, u"Q"}};

std::vector<TRenameCase> BuildCases() {
  std::vector<TRenameCase> out;
  // The list column is where the choices are read; the updates are the columns rewritten, and they
  // may lie in other tables.
  const auto add = [&](int32_t key, const std::u16string& mode, TRenameColumn list, std::vector<TRenameColumn> updates,
                       bool distinct = false) {
    out.push_back({.Key = key, .Mode = mode, .List = list, .Distinct = distinct, .Updates = std::move(updates)});
  };
  // For values kept in one place only: the column listed is also the one column updated.
  const auto same = [&](int32_t key, const std::u16string& mode, const TRenameColumn& c) { add(key, mode, c, {c}); };
  // The values shared by all modules.
  add(101, u"", Desc(u"hv_syst_owner"), {Desc(u"hv_syst_owner"), {u"hv_book_label", u"hv_book_label_owner"}});
  same(102, u"", Desc(u"hv_syst_coun"));
  same(103, u"", Desc(u"hv_syst_lang"));
  same(104, u"", Desc(u"hv_syst_curr"));
  // Books, music and films: books have an ISSN kind the others lack.
  for (const TModule& m : kBooks) {
    const bool books = m.Index == 2;
    std::vector<const char16_t*> tables = {u"hv_book_author", u"hv_book_bookform", u"hv_book_content"};
    // This extra kind shifts the later ones by one: the publisher is 205 for module 2 but 304 and
    // 404 for modules 3 and 4. RenameKinds has the matching extra entry in module 2 only.
    if (books) tables.push_back(u"hv_book_issn");
    for (const char16_t* t : {u"hv_book_publisher", u"hv_book_series", u"hv_book_whereis"}) tables.push_back(t);
    int32_t kind = 1;
    for (const char16_t* t : tables) {
      const std::u16string table = t;
      same(m.Index * 100 + kind++, m.Mode, Desc(table, table + u"_disc"));
    }
    // After the loop, kind is the next free number, giving 208, 307 and 407. The history table
    // holds the borrower's text itself, so it is updated too, under its own mode column.
    add(m.Index * 100 + kind, m.Mode, Desc(u"hv_book_lend", u"hv_book_lend_disc"),
        {Desc(u"hv_book_lend", u"hv_book_lend_disc"),
         {u"hv_book_hist", u"hv_book_hist_lend_towhom", u"hv_book_hist_disc = :mode"}});
  }
  for (const TModule& m : kCollections) {
    int32_t kind = 1;
    for (const char16_t* t :
         {u"hv_comp_catg", u"hv_comp_class", u"hv_comp_extern", u"hv_comp_location", u"hv_comp_type"}) {
      const std::u16string table = t;
      // The five tables give kinds 1 to 5, so module 16 has the keys 1601 to 1605.
      same(m.Index * 100 + kind++, m.Mode, Desc(table, table + u"_compwinepost"));
    }
  }
  // Pictures: people, places and subjects, each a group of one table.
  const std::array<const char16_t*, 3> pictureColumns = {u"hv_imag_hist_peopl_desc", u"hv_imag_hist_place_desc",
                                                         u"hv_imag_hist_event_desc"};
  for (int32_t group = 1; group <= 3; ++group) {
    // The group is written into the filter as one digit, so this form holds for groups up to 9
    // only. Group 2 gives key 802, the filter "hv_imag_type_group = 2" and the column
    // hv_imag_hist_place_desc.
    const TRenameColumn type{u"hv_imag_type", u"hv_imag_type_desc",
                             u"hv_imag_type_group = " + std::u16string(1, static_cast<char16_t>(u'0' + group))};
    // The history column needs no group filter, as each group has a column of its own there.
    add(800 + group, u"", type, {type, {u"hv_imag_hist", pictureColumns[static_cast<size_t>(group - 1)]}});
  }
  same(901, u"", Desc(u"hv_peop_catg"));
  same(902, u"", Desc(u"hv_peop_phone"));
  for (const TModule& m : kDocuments) {
    const int32_t base = m.Index * 100;
    same(base + 1, m.Mode, Desc(u"hv_docs_catg", u"hv_docs_catg_docspass_info"));
    // Types and institutions are also stored as text in hv_docs_hist, so both tables change, each
    // filtered by its own mode column; the category above changes only in its look-up table.
    add(base + 2, m.Mode, Desc(u"hv_docs_type", u"hv_docs_type_docspass_info"),
        {Desc(u"hv_docs_type", u"hv_docs_type_docspass_info"),
         {u"hv_docs_hist", u"hv_docs_hist_doctype", u"hv_docs_hist_docspass_info = :mode"}});
    add(base + 3, m.Mode, Desc(u"hv_docs_inst", u"hv_docs_inst_docspass_info"),
        {Desc(u"hv_docs_inst", u"hv_docs_inst_docspass_info"),
         {u"hv_docs_hist", u"hv_docs_hist_inst_name", u"hv_docs_hist_docspass_info = :mode"}});
  }
  same(1101, u"", Desc(u"hv_todo_type"));
  same(1201, u"", Desc(u"hv_plan_type"));
  same(1301, u"", Desc(u"hv_bank_catg"));
  // Only rows of type 'P' are listed, but the update has no such filter: it renames each row with
  // the old name, whatever its type.
  add(1302, u"", {u"hv_bank_party", u"hv_bank_party_name", u"hv_bank_party_type = 'P'"},
      {{u"hv_bank_party", u"hv_bank_party_name"}});
  same(1303, u"", Desc(u"hv_bank_type"));
  // Medication: the lists come from the lines and prescriptions, which keep
  // the text; the look-up table first, then its holders.
  struct TMedc {
    int32_t Key;
    const char16_t *LookUp, *Holder, *Column;
  };
  constexpr TMedc kMedc[] = {
      {1501, u"hv_medc_desc", u"hv_medc_hist", u"hv_medc_hist_desc"},
      {1502, u"hv_medc_illness", u"hv_medc_hist", u"hv_medc_hist_illness_desc"},
      {1503, u"hv_medc_format", u"hv_medc_hist", u"hv_medc_hist_format_desc"},
      {1504, u"hv_medc_supplier", u"hv_medc_hist", u"hv_medc_hist_supplier_desc"},
      {1505, u"hv_medc_official", u"hv_medc_hist", u"hv_medc_hist_official_desc"},
      {1506, u"hv_medc_doctor", u"hv_medc_recept", u"hv_medc_recept_doctor_desc"},
      {1507, u"hv_medc_drtype", u"hv_medc_recept", u"hv_medc_recept_drtype_desc"},
      {1508, u"hv_medc_pharma", u"hv_medc_recept", u"hv_medc_recept_pharma_desc"},
  };
  // Many lines can hold the same text, so the list is read with DISTINCT to show each one once.
  for (const TMedc& m : kMedc) add(m.Key, u"", {m.Holder, m.Column}, {Desc(m.LookUp), {m.Holder, m.Column}}, true);
  return out;
}

const std::vector<TRenameCase>& Cases() {
  // Built on the first call and kept until the program ends, so the reference stays valid.
  static const std::vector<TRenameCase> cases = BuildCases();
  return cases;
}

// Joins `first` and the column's own filter with AND, uses whichever one is present, and gives an
// empty text when neither is, so no bare WHERE is left.
std::u16string Where(const TRenameColumn& c, const std::u16string& first) {
  std::u16string where = first;
  if (!c.Filter.empty()) where += (where.empty() ? u"" : u" AND ") + c.Filter;
  return where.empty() ? std::u16string() : u" WHERE " + where;
}

}  // namespace

std::u16string TRenameCase::ListSql() const {
  // The alias gives the result one field name, whichever column is read. Key 102 gives "SELECT TOP
  // 1000000000 hv_syst_coun_desc AS myfield FROM hv_syst_coun".
  return u"SELECT " + std::u16string(Distinct ? u"DISTINCT " : u"TOP 1000000000 ") + List.Column +
         u" AS myfield FROM " + List.Table + Where(List, u"");
}

// Gives one statement per updated column, in the order of Updates. For key 301 it is "UPDATE
// hv_book_author SET hv_book_author_desc = :new WHERE hv_book_author_desc = :old AND
// hv_book_author_disc = :mode"; the last condition keeps the other modules' rows as they are.
std::vector<std::u16string> TRenameCase::UpdateSql() const {
  std::vector<std::u16string> out;
  for (const TRenameColumn& c : Updates)
    out.push_back(u"UPDATE " + c.Table + u" SET " + c.Column + u" = :new" + Where(c, c.Column + u" = :old"));
  return out;
}

// Hands out a copy, so a caller may change it without touching the shared table; an unknown key
// gives none.
std::optional<TRenameCase> RenameCase(int32_t key) {
  for (const TRenameCase& c : Cases())
    if (c.Key == key) return c;
  return std::nullopt;
}

// An entry's place, counted from 1, is the kind in the key: the fourth of module 2 belongs to 204.
// A module without kinds gives an empty list.
std::vector<std::u16string> RenameKinds(int32_t module) {
  switch (module) {
    case 1:
      return {u"1110|lb_owner|0", u"1110|lb_country|0", u"1110|lb_lang|0", u"1562|lb_curr|0"};
    case 2:
      return {u"1120|lb_author|0",    u"1120|lb_bookform|0", u"1120|lb_content|0", u"1120|lb_issn|0",
              u"1120|lb_publisher|0", u"1120|lb_series|0",   u"1120|lb_whereis|0", u"lend"};
    case 3:
      return {u"1190|lb_author|10",
              u"1120|lb_bookform|0",
              u"1190|lb_content|10",
              u"1120|lb_publisher|0",
              u"1190|lb_series|10",
              u"1120|lb_whereis|0",
              u"lend"};
    case 4:
      return {u"1190|lb_author|70",
              u"1120|lb_bookform|0",
              u"1190|lb_content|70",
              u"1190|lb_publisher|70",
              u"1190|lb_series|70",
              u"1120|lb_whereis|0",
              u"lend"};
    case 5:
    case 6:
    case 7:
    case 16:
      return {u"1310|lb_catg|0", u"1810|lb_class|0", u"1810|lb_supp|0", u"1810|lb_location|0", u"1410|lb_type|0"};
    case 8:
      return {u"1962|lb_people|0", u"1962|lb_place|0", u"1962|lb_subject|0"};
    case 9:
      return {u"1220|lb_catg|0", u"1220|lb_tel1|0"};
    case 10:
    case 14:
      return {u"1320|lb_catg|0", u"1320|lb_doctype|0", u"1320|lb_instname|0"};
    case 11:
      return {u"1420|lb_type|0"};
    case 12:
      return {u"1620|lb_type|0"};
    case 13:
      return {u"1520|lb_vir_catg|0", u"1520|lb_partyd|0", u"1562|lb_type|0"};
    case 15:
      return {u"1790|lb_medc|0",     u"main|lb_medc_illness", u"main|lb_medc_format", u"main|lb_medc_supplier",
              u"1790|lb_official|0", u"1790|lb_doctor|0",     u"1790|lb_drtype|0",    u"1790|lb_pharma|0"};
  }
  return {};
}

}  // namespace dovra
