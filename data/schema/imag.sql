-- Pictures: the catalogued picture files, their settings, categories, folders and albums.

-- hv_imag_hist: one row per picture file.
CREATE TABLE hv_imag_hist (
  hv_imag_hist_id AUTOINC(INTEGER),
  hv_imag_hist_event_desc WIDESTRING(20), -- the category combos take 20
  hv_imag_hist_event_id INTEGER,
  hv_imag_hist_event_keyw3 WIDESTRING(100), -- the keyword edits take 100
  hv_imag_hist_file_date DATETIME,
  hv_imag_hist_file_make WIDESTRING(254), -- the picture reader keeps 254
  hv_imag_hist_file_model WIDESTRING(254), -- the picture reader keeps 254
  hv_imag_hist_file_pixelx INTEGER,
  hv_imag_hist_file_pixely INTEGER,
  hv_imag_hist_file_year WIDESTRING(4),
  hv_imag_hist_file_yearmonth WIDESTRING(6),
  hv_imag_hist_filename_dir WIDESTRING(250), -- a path: 250
  hv_imag_hist_filename_full WIDESTRING(250), -- a path: 250
  hv_imag_hist_filename_small WIDESTRING(250), -- a path: 250
  hv_imag_hist_foundbigyn BOOLEAN DEFAULT FALSE,
  hv_imag_hist_foundsmallyn BOOLEAN DEFAULT FALSE,
  hv_imag_hist_peopl_desc WIDESTRING(20), -- the category combos take 20
  hv_imag_hist_peopl_id INTEGER,
  hv_imag_hist_peopl_keyw1 WIDESTRING(100), -- the keyword edits take 100
  hv_imag_hist_place_desc WIDESTRING(20), -- the category combos take 20
  hv_imag_hist_place_id INTEGER,
  hv_imag_hist_place_keyw2 WIDESTRING(100), -- the keyword edits take 100
  hv_imag_hist_showyn BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_imag_hist_id (hv_imag_hist_id)
);
CREATE INDEX @hv_imag_hist_file_date ON hv_imag_hist (hv_imag_hist_file_date);
CREATE INDEX @hv_imag_hist_filename_full ON hv_imag_hist (hv_imag_hist_filename_full);
CREATE INDEX @hv_imag_hist_peopl_id ON hv_imag_hist (hv_imag_hist_peopl_id);
CREATE INDEX @hv_imag_hist_place_id ON hv_imag_hist (hv_imag_hist_place_id);
CREATE INDEX @hv_imag_hist_event_id ON hv_imag_hist (hv_imag_hist_event_id);

-- hv_imag_main: pictures module settings (one row).
CREATE TABLE hv_imag_main (
  hv_imag_main_auto_update BOOLEAN DEFAULT FALSE,
  hv_imag_main_show_in_menu BOOLEAN DEFAULT FALSE,
  hv_imag_main_fullwhole_yn BOOLEAN DEFAULT FALSE,
  hv_imag_main_cleanup_yn BOOLEAN DEFAULT FALSE,
  hv_imag_main_init BOOLEAN DEFAULT FALSE,
  hv_imag_main_refresh_yn BOOLEAN DEFAULT FALSE,
  hv_imag_main_directory WIDESTRING(250), -- a path: 250
  hv_imag_main_interval INTEGER,
  hv_imag_main_last_order_imag INTEGER,
  hv_imag_main_last_update DATETIME,
  hv_imag_main_totals_new INTEGER
);

-- hv_imag_group: album list currently shown.
CREATE TABLE hv_imag_group (
  hv_imag_group_desc WIDESTRING(250), -- the shown albums' names: years, months or folder paths
  hv_imag_group_imagecount INTEGER,
  hv_imag_group_imagelink1 INTEGER,
  hv_imag_group_imagelink2 INTEGER,
  hv_imag_group_imagelink3 INTEGER,
  hv_imag_group_layout INTEGER
);

-- hv_imag_type: values of the three picture categories.
CREATE TABLE hv_imag_type (
  hv_imag_type_id AUTOINC(INTEGER),
  hv_imag_type_desc WIDESTRING(20), -- the category combos take 20
  hv_imag_type_group INTEGER,
  PRIMARY KEY @hv_imag_type_id (hv_imag_type_id)
);

-- hv_imag_directory: folders of the catalogued tree.
CREATE TABLE hv_imag_directory (
  hv_imag_directory_id AUTOINC(INTEGER),
  hv_imag_directory_check INTEGER,
  hv_imag_directory_lastdate DATETIME,
  hv_imag_directory_name WIDESTRING(250), -- a path: 250
  PRIMARY KEY @hv_imag_directory_id (hv_imag_directory_id)
);
CREATE INDEX @hv_imag_directory_name ON hv_imag_directory (hv_imag_directory_name);

-- hv_imag_album_year: album table, layout 1.
CREATE TABLE hv_imag_album_year (
  hv_imag_album_year_desc WIDESTRING(250), -- the shown albums' names: years, months or folder paths
  hv_imag_album_year_imagelink1 INTEGER,
  hv_imag_album_year_imagelink2 INTEGER,
  hv_imag_album_year_imagelink3 INTEGER,
  hv_imag_album_year_imagecount INTEGER,
  hv_imag_album_year_layout INTEGER
);

-- hv_imag_album_yearmonth: album table, layout 2.
CREATE TABLE hv_imag_album_yearmonth (
  hv_imag_album_yearmonth_desc WIDESTRING(250), -- the shown albums' names: years, months or folder paths
  hv_imag_album_yearmonth_imagelink1 INTEGER,
  hv_imag_album_yearmonth_imagelink2 INTEGER,
  hv_imag_album_yearmonth_imagelink3 INTEGER,
  hv_imag_album_yearmonth_imagecount INTEGER,
  hv_imag_album_yearmonth_layout INTEGER
);

-- hv_imag_album_directory: album table, layout 3.
CREATE TABLE hv_imag_album_directory (
  hv_imag_album_directory_desc WIDESTRING(250), -- the shown albums' names: years, months or folder paths
  hv_imag_album_directory_imagelink1 INTEGER,
  hv_imag_album_directory_imagelink2 INTEGER,
  hv_imag_album_directory_imagelink3 INTEGER,
  hv_imag_album_directory_imagecount INTEGER,
  hv_imag_album_directory_layout INTEGER
);

-- hv_imag_album_peopl: opened and emptied, never written; it takes the columns of
-- the other album tables, so that an album layout could be pointed at it.
CREATE TABLE hv_imag_album_peopl (
  hv_imag_album_peopl_desc WIDESTRING(250), -- the shown albums' names: years, months or folder paths
  hv_imag_album_peopl_imagelink1 INTEGER,
  hv_imag_album_peopl_imagelink2 INTEGER,
  hv_imag_album_peopl_imagelink3 INTEGER,
  hv_imag_album_peopl_imagecount INTEGER,
  hv_imag_album_peopl_layout INTEGER
);

-- hv_imag_album_place: as hv_imag_album_peopl.
CREATE TABLE hv_imag_album_place (
  hv_imag_album_place_desc WIDESTRING(250), -- the shown albums' names: years, months or folder paths
  hv_imag_album_place_imagelink1 INTEGER,
  hv_imag_album_place_imagelink2 INTEGER,
  hv_imag_album_place_imagelink3 INTEGER,
  hv_imag_album_place_imagecount INTEGER,
  hv_imag_album_place_layout INTEGER
);

-- hv_imag_album_event: as hv_imag_album_peopl.
CREATE TABLE hv_imag_album_event (
  hv_imag_album_event_desc WIDESTRING(250), -- the shown albums' names: years, months or folder paths
  hv_imag_album_event_imagelink1 INTEGER,
  hv_imag_album_event_imagelink2 INTEGER,
  hv_imag_album_event_imagelink3 INTEGER,
  hv_imag_album_event_imagecount INTEGER,
  hv_imag_album_event_layout INTEGER
);
