-- Collections: computer and equipment, wine, stamps and the fourth collection.

-- hv_comp_move: movement history of collection items.
CREATE TABLE hv_comp_move (
  hv_comp_move_compwinepost WIDESTRING(4), -- the collection code
  hv_comp_move_datetime DATETIME,
  hv_comp_move_hist_id INTEGER,
  hv_comp_move_number INTEGER
);

-- hv_comp_type: types per collection.
CREATE TABLE hv_comp_type (
  hv_comp_type_id AUTOINC(INTEGER),
  hv_comp_type_clean BOOLEAN DEFAULT FALSE,
  hv_comp_type_compwinepost WIDESTRING(4),
  hv_comp_type_desc WIDESTRING(100),
  PRIMARY KEY @hv_comp_type_id (hv_comp_type_id)
);

-- hv_comp_class: classes per collection.
CREATE TABLE hv_comp_class (
  hv_comp_class_id AUTOINC(INTEGER),
  hv_comp_class_clean BOOLEAN DEFAULT FALSE,
  hv_comp_class_compwinepost WIDESTRING(4),
  hv_comp_class_desc WIDESTRING(100),
  PRIMARY KEY @hv_comp_class_id (hv_comp_class_id)
);

-- hv_comp_extern: suppliers per collection.
CREATE TABLE hv_comp_extern (
  hv_comp_extern_id AUTOINC(INTEGER),
  hv_comp_extern_address1 WIDESTRING(100),
  hv_comp_extern_address2 WIDESTRING(100),
  hv_comp_extern_city WIDESTRING(100),
  hv_comp_extern_web WIDESTRING(250),
  hv_comp_extern_zipcode WIDESTRING(10),
  hv_comp_extern_clean BOOLEAN DEFAULT FALSE,
  hv_comp_extern_compwinepost WIDESTRING(4),
  hv_comp_extern_country WIDESTRING(250), -- a whole country entry, code and name
  hv_comp_extern_desc WIDESTRING(100),
  hv_comp_extern_state WIDESTRING(2),
  PRIMARY KEY @hv_comp_extern_id (hv_comp_extern_id)
);

-- hv_comp_location: locations per collection.
CREATE TABLE hv_comp_location (
  hv_comp_location_id AUTOINC(INTEGER),
  hv_comp_location_clean BOOLEAN DEFAULT FALSE,
  hv_comp_location_compwinepost WIDESTRING(4),
  hv_comp_location_desc WIDESTRING(100),
  PRIMARY KEY @hv_comp_location_id (hv_comp_location_id)
);

-- hv_comp_hist: one row per collection item.
CREATE TABLE hv_comp_hist (
  hv_comp_hist_id AUTOINC(INTEGER),
  hv_comp_hist_catg_id INTEGER,
  hv_comp_hist_class_id INTEGER,
  hv_comp_hist_color WIDESTRING(100),
  hv_comp_hist_compfile WIDESTRING(250), -- a path: 250
  hv_comp_hist_compwinepost WIDESTRING(4), -- the collection code
  hv_comp_hist_desc WIDESTRING(100),
  hv_comp_hist_image_yn BOOLEAN DEFAULT FALSE,
  hv_comp_hist_info WIDESTRING(250),
  hv_comp_hist_inputtype WIDESTRING(20), -- a short code
  hv_comp_hist_location_id INTEGER,
  hv_comp_hist_number INTEGER,
  hv_comp_hist_owner_id INTEGER,
  hv_comp_hist_reference WIDESTRING(12), -- a letter, "-" and eight digits; 12 as the other modules' references (the collections list gives 10)
  hv_comp_hist_register_datetime DATETIME,
  hv_comp_hist_size WIDESTRING(100),
  hv_comp_hist_size2 WIDESTRING(100),
  hv_comp_hist_supplier_id INTEGER,
  hv_comp_hist_type_id INTEGER,
  hv_comp_hist_value1 WIDESTRING(100),
  hv_comp_hist_value2 WIDESTRING(100),
  hv_comp_hist_value3 WIDESTRING(100),
  hv_comp_hist_year WIDESTRING(4)
);
CREATE UNIQUE INDEX @hv_comp_hist_id ON hv_comp_hist (hv_comp_hist_id);

-- hv_comp_catg: categories per collection.
CREATE TABLE hv_comp_catg (
  hv_comp_catg_id AUTOINC(INTEGER),
  hv_comp_catg_clean BOOLEAN DEFAULT FALSE,
  hv_comp_catg_desc WIDESTRING(100),
  hv_comp_catg_compwinepost WIDESTRING(4),
  PRIMARY KEY @hv_comp_catg_id (hv_comp_catg_id)
);

-- hv_comp_reference: reference counters per letter and collection.
CREATE TABLE hv_comp_reference (
  hv_comp_reference_numb INTEGER,
  hv_comp_reference_char WIDESTRING(1),
  hv_comp_reference_compwinepost WIDESTRING(4),
  hv_comp_reference_clean BOOLEAN DEFAULT FALSE
);

-- hv_comp_query: collection list layouts.
CREATE TABLE hv_comp_query (
  hv_comp_query_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_comp_query_query WIDEMEMO,
  hv_comp_query_compwinepost WIDESTRING(4),
  hv_comp_query_non_visio INTEGER,
  hv_comp_query_numb INTEGER,
  hv_comp_query_type WIDESTRING(1)
);
CREATE INDEX @hv_comp_query_numb ON hv_comp_query (hv_comp_query_numb);

-- hv_comp_import: staging of the collections import.
CREATE TABLE hv_comp_import (
  hv_comp_import_id AUTOINC(INTEGER),
  hv_comp_import_catg WIDESTRING(100),
  hv_comp_import_class WIDESTRING(100),
  hv_comp_import_color WIDESTRING(100),
  hv_comp_import_compfile WIDESTRING(250),
  hv_comp_import_desc WIDESTRING(100),
  hv_comp_import_info WIDESTRING(250),
  hv_comp_import_location WIDESTRING(100),
  hv_comp_import_number INTEGER,
  hv_comp_import_owner WIDESTRING(100),
  hv_comp_import_size WIDESTRING(100),
  hv_comp_import_size2 WIDESTRING(100), -- as the item's second size
  hv_comp_import_supplier WIDESTRING(100),
  hv_comp_import_supplier_web WIDESTRING(250),
  hv_comp_import_type WIDESTRING(100),
  hv_comp_import_value1 WIDESTRING(100), -- as the item's value
  hv_comp_import_value2 WIDESTRING(100), -- as the item's value
  hv_comp_import_value3 WIDESTRING(100), -- as the item's value
  hv_comp_import_year WIDESTRING(4),
  hv_comp_import_yesno BOOLEAN DEFAULT FALSE,
  hv_comp_import_delete_yesno BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_comp_import_id (hv_comp_import_id)
);
