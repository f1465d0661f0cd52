-- The fourth collection's kinds and settings (its items live with the collections).

-- hv_free_type: kinds of the fourth collection (picture names).
CREATE TABLE hv_free_type (
  hv_free_type_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_free_type_lang_id INTEGER,
  hv_free_type_pict_name WIDESTRING(100) -- a name or short text: 100
);

-- hv_free_lang: names of each kind per language.
CREATE TABLE hv_free_lang (
  hv_free_lang_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_free_lang_lang WIDESTRING(2), -- a language code
  hv_free_lang_main_CP WIDESTRING(100), -- a name or short text: 100
  hv_free_lang_main_CS WIDESTRING(100), -- a name or short text: 100
  hv_free_lang_main_LP WIDESTRING(100), -- a name or short text: 100
  hv_free_lang_main_LS WIDESTRING(100), -- a name or short text: 100
  hv_free_lang_number INTEGER
);

-- hv_free_sett: settings row of the fourth collection.
CREATE TABLE hv_free_sett (
  hv_free_sett_active BOOLEAN DEFAULT FALSE,
  hv_free_sett_lang WIDESTRING(2), -- a language code
  hv_free_sett_number INTEGER,
  hv_free_sett_text_CP WIDESTRING(100), -- a name or short text: 100
  hv_free_sett_text_CS WIDESTRING(100), -- a name or short text: 100
  hv_free_sett_text_LP WIDESTRING(100), -- a name or short text: 100
  hv_free_sett_text_LS WIDESTRING(100) -- a name or short text: 100
);
