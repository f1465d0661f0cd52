-- Books, music and films: one table set for the three modes, told apart by the mode text.

-- hv_book_author: authors per mode.
CREATE TABLE hv_book_author (
  hv_book_author_id AUTOINC(INTEGER),
  hv_book_author_coun_id INTEGER,
  hv_book_author_clean BOOLEAN DEFAULT FALSE,
  hv_book_author_desc WIDESTRING(100),
  hv_book_author_disc WIDESTRING(4),
  PRIMARY KEY @hv_book_author_id (hv_book_author_id)
);

-- hv_book_publisher: publishers per mode.
CREATE TABLE hv_book_publisher (
  hv_book_publisher_id AUTOINC(INTEGER),
  hv_book_publisher_desc WIDESTRING(100),
  hv_book_publisher_disc WIDESTRING(4),
  hv_book_publisher_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_book_publisher_id (hv_book_publisher_id)
);

-- hv_book_bookform: book forms per mode.
CREATE TABLE hv_book_bookform (
  hv_book_bookform_id AUTOINC(INTEGER),
  hv_book_bookform_desc WIDESTRING(100),
  hv_book_bookform_disc WIDESTRING(4),
  hv_book_bookform_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_book_bookform_id (hv_book_bookform_id)
);

-- hv_book_content: contents per mode.
CREATE TABLE hv_book_content (
  hv_book_content_id AUTOINC(INTEGER),
  hv_book_content_desc WIDESTRING(100),
  hv_book_content_disc WIDESTRING(4),
  hv_book_content_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_book_content_id (hv_book_content_id)
);

-- hv_book_issn: iSSN values per mode.
CREATE TABLE hv_book_issn (
  hv_book_issn_id AUTOINC(INTEGER),
  hv_book_issn_desc WIDESTRING(12),
  hv_book_issn_disc WIDESTRING(4),
  hv_book_issn_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_book_issn_id (hv_book_issn_id)
);

-- hv_book_series: series per mode.
CREATE TABLE hv_book_series (
  hv_book_series_id AUTOINC(INTEGER),
  hv_book_series_desc WIDESTRING(100),
  hv_book_series_disc WIDESTRING(4),
  hv_book_series_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_book_series_id (hv_book_series_id)
);

-- hv_book_reference: reference counters per letter and mode.
CREATE TABLE hv_book_reference (
  hv_book_reference_char WIDESTRING(1), -- one letter
  hv_book_reference_disc WIDESTRING(4), -- the mode
  hv_book_reference_numb INTEGER,
  hv_book_reference_clean BOOLEAN DEFAULT FALSE
);

-- hv_book_hist: one row per book, disc or film.
CREATE TABLE hv_book_hist (
  hv_book_hist_id AUTOINC(INTEGER),
  hv_book_hist_author_id INTEGER,
  hv_book_hist_bookform_id INTEGER,
  hv_book_hist_content_id INTEGER,
  hv_book_hist_disc WIDESTRING(4),
  hv_book_hist_discfile WIDESTRING(250),
  hv_book_hist_electronic BOOLEAN DEFAULT FALSE,
  hv_book_hist_google_ref WIDESTRING(100), -- a service reference
  hv_book_hist_image_yn BOOLEAN DEFAULT FALSE,
  hv_book_hist_info WIDESTRING(250),
  hv_book_hist_inputtype WIDESTRING(20), -- a short code
  hv_book_hist_isbn WIDESTRING(15),
  hv_book_hist_issn_id INTEGER,
  hv_book_hist_language_id INTEGER,
  hv_book_hist_lend INTEGER,
  hv_book_hist_lend_fromdate DATETIME,
  hv_book_hist_lend_id INTEGER,
  hv_book_hist_lend_todate DATETIME,
  hv_book_hist_lend_towhom WIDESTRING(100),
  hv_book_hist_owner_id INTEGER,
  hv_book_hist_pages WIDESTRING(12),
  hv_book_hist_publish_year WIDESTRING(6), -- as given; the import's column takes 4
  hv_book_hist_publisher_id INTEGER,
  hv_book_hist_readyesno INTEGER,
  hv_book_hist_reference WIDESTRING(12),
  hv_book_hist_register_datetime DATETIME,
  hv_book_hist_serie_number WIDESTRING(12),
  hv_book_hist_series_id INTEGER,
  hv_book_hist_title WIDESTRING(100),
  hv_book_hist_whereis_id INTEGER,
  PRIMARY KEY @hv_book_hist_id (hv_book_hist_id)
);
CREATE INDEX @hv_book_hist_disc ON hv_book_hist (hv_book_hist_disc);
CREATE INDEX @hv_book_hist_reference ON hv_book_hist (hv_book_hist_reference);
CREATE INDEX @hv_book_hist_title ON hv_book_hist (hv_book_hist_title);

-- hv_book_label: labels to print.
CREATE TABLE hv_book_label (
  hv_book_label_id AUTOINC(INTEGER),
  hv_book_label_author WIDESTRING(100),
  hv_book_label_bookform WIDESTRING(100),
  hv_book_label_content WIDESTRING(100),
  hv_book_label_disc WIDESTRING(4),
  hv_book_label_owner WIDESTRING(100),
  hv_book_label_printed DATETIME,
  hv_book_label_reference WIDESTRING(12),
  hv_book_label_registered DATETIME,
  hv_book_label_status WIDESTRING(3),
  hv_book_label_title WIDESTRING(100),
  hv_book_label_to_print BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_book_label_id (hv_book_label_id)
);

-- hv_book_query: list and label layouts.
CREATE TABLE hv_book_query (
  hv_book_query_id AUTOINC(INTEGER),
  hv_book_query_disc WIDESTRING(4),
  hv_book_query_name WIDESTRING(100),
  hv_book_query_non_visio INTEGER,
  hv_book_query_numb INTEGER,
  hv_book_query_query WIDEMEMO,
  hv_book_query_type WIDESTRING(1),
  PRIMARY KEY @hv_book_query_id (hv_book_query_id)
);
CREATE INDEX @hv_book_query_numb ON hv_book_query (hv_book_query_numb);

-- hv_book_import: staging of the books import.
CREATE TABLE hv_book_import (
  hv_book_import_id AUTOINC(INTEGER),
  hv_book_import_author WIDESTRING(100),
  hv_book_import_bookform WIDESTRING(100),
  hv_book_import_content WIDESTRING(100),
  hv_book_import_coun WIDESTRING(100),
  hv_book_import_delete_yesno BOOLEAN DEFAULT FALSE,
  hv_book_import_discfile WIDESTRING(250),
  hv_book_import_electronic BOOLEAN DEFAULT FALSE,
  hv_book_import_info WIDESTRING(250),
  hv_book_import_isbn WIDESTRING(15),
  hv_book_import_issn WIDESTRING(12),
  hv_book_import_language WIDESTRING(100),
  hv_book_import_lend INTEGER,
  hv_book_import_lend_fromdate DATETIME,
  hv_book_import_lend_todate DATETIME,
  hv_book_import_lend_towhom WIDESTRING(100),
  hv_book_import_owner WIDESTRING(100),
  hv_book_import_pages WIDESTRING(12),
  hv_book_import_publish_year WIDESTRING(4), -- as given; the record's column takes 6
  hv_book_import_publisher WIDESTRING(100),
  hv_book_import_readyesno INTEGER,
  hv_book_import_serie_number WIDESTRING(12),
  hv_book_import_series WIDESTRING(100),
  hv_book_import_title WIDESTRING(100),
  hv_book_import_whereis WIDESTRING(100),
  hv_book_import_yesno BOOLEAN DEFAULT FALSE
);
CREATE UNIQUE INDEX @hv_book_import_id ON hv_book_import (hv_book_import_id);

-- hv_book_sync: report rows of the media-file check.
CREATE TABLE hv_book_sync (
  hv_book_sync_discfilm WIDESTRING(4),
  hv_book_sync_histid INTEGER,
  hv_book_sync_text WIDESTRING(250), -- a line that may hold a path
  hv_book_sync_type WIDESTRING(100) -- a name or short text: 100
);

-- hv_book_whereis: storage places per mode.
CREATE TABLE hv_book_whereis (
  hv_book_whereis_id AUTOINC(INTEGER),
  hv_book_whereis_desc WIDESTRING(100),
  hv_book_whereis_disc WIDESTRING(4),
  hv_book_whereis_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_book_whereis_id (hv_book_whereis_id)
);

-- hv_book_lend: borrowers per mode ("-" = none).
CREATE TABLE hv_book_lend (
  hv_book_lend_id AUTOINC(INTEGER),
  hv_book_lend_desc WIDESTRING(100),
  hv_book_lend_disc WIDESTRING(4),
  hv_book_lend_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_book_lend_id (hv_book_lend_id)
);

-- hv_book_synctype: media-file extensions for disc/film.
CREATE TABLE hv_book_synctype (
  hv_book_synctype_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_book_synctype_bookdiscfilm WIDESTRING(4),
  hv_book_synctype_extension WIDESTRING(10) -- a file extension
);

-- hv_book_lookup: iSBN look-up services.
CREATE TABLE hv_book_lookup (
  hv_book_lookup_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_book_lookup_bookdiscfilm WIDESTRING(4),
  hv_book_lookup_command WIDESTRING(250), -- a web address: 250
  hv_book_lookup_type WIDESTRING(20) -- a service key
);
