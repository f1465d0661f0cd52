-- Medication: prescriptions, medicine lines, their look-ups and the intake table.

-- hv_medc_doctor: doctors.
CREATE TABLE hv_medc_doctor (
  hv_medc_doctor_id AUTOINC(INTEGER),
  hv_medc_doctor_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_doctor_drtype_id INTEGER,
  hv_medc_doctor_pharma_id INTEGER,
  hv_medc_doctor_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_medc_doctor_id (hv_medc_doctor_id)
);

-- hv_medc_drtype: kinds of doctor.
CREATE TABLE hv_medc_drtype (
  hv_medc_drtype_id AUTOINC(INTEGER),
  hv_medc_drtype_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_drtype_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_medc_drtype_id (hv_medc_drtype_id)
);

-- hv_medc_format: forms of medicine.
CREATE TABLE hv_medc_format (
  hv_medc_format_id AUTOINC(INTEGER),
  hv_medc_format_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_format_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_medc_format_id (hv_medc_format_id)
);

-- hv_medc_hist: medicine lines.
CREATE TABLE hv_medc_hist (
  hv_medc_hist_id AUTOINC(INTEGER),
  hv_medc_hist_active_status INTEGER,
  hv_medc_hist_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_hist_desc_id INTEGER,
  hv_medc_hist_format_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_hist_format_id INTEGER,
  hv_medc_hist_illness_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_hist_illness_id INTEGER,
  hv_medc_hist_info WIDESTRING(250), -- the line form's information edit takes 250
  hv_medc_hist_itemnumber_inrecept INTEGER,
  hv_medc_hist_official_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_hist_official_id INTEGER,
  hv_medc_hist_owner_id INTEGER,
  hv_medc_hist_poso_alarm_yesno BOOLEAN DEFAULT FALSE,
  hv_medc_hist_poso_before_after INTEGER,
  hv_medc_hist_poso_date_begin DATE,
  hv_medc_hist_poso_date_end DATE,
  hv_medc_hist_poso_inperiod_nr INTEGER,
  hv_medc_hist_poso_inperiod_type INTEGER,
  hv_medc_hist_poso_number INTEGER,
  hv_medc_hist_poso_when_early BOOLEAN DEFAULT FALSE,
  hv_medc_hist_poso_when_evening BOOLEAN DEFAULT FALSE,
  hv_medc_hist_poso_when_late BOOLEAN DEFAULT FALSE,
  hv_medc_hist_poso_when_morning BOOLEAN DEFAULT FALSE,
  hv_medc_hist_poso_when_noon BOOLEAN DEFAULT FALSE,
  hv_medc_hist_recept_id INTEGER,
  hv_medc_hist_reference WIDESTRING(12), -- a reference of a letter, "-" and eight digits
  hv_medc_hist_register_datetime DATETIME,
  hv_medc_hist_supplier_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_hist_supplier_id INTEGER,
  PRIMARY KEY @hv_medc_hist_id (hv_medc_hist_id)
);

-- hv_medc_illness: illnesses.
CREATE TABLE hv_medc_illness (
  hv_medc_illness_id AUTOINC(INTEGER),
  hv_medc_illness_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_illness_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_medc_illness_id (hv_medc_illness_id)
);

-- hv_medc_pharma: pharmacies.
CREATE TABLE hv_medc_pharma (
  hv_medc_pharma_id AUTOINC(INTEGER),
  hv_medc_pharma_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_pharma_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_medc_pharma_id (hv_medc_pharma_id)
);

-- hv_medc_desc: medicine names.
CREATE TABLE hv_medc_desc (
  hv_medc_desc_id AUTOINC(INTEGER),
  hv_medc_desc_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_desc_format_id INTEGER,
  hv_medc_desc_illness_id INTEGER,
  hv_medc_desc_official_id INTEGER,
  hv_medc_desc_supplier_id INTEGER,
  hv_medc_desc_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_medc_desc_id (hv_medc_desc_id)
);

-- hv_medc_query: medication list layouts.
CREATE TABLE hv_medc_query (
  hv_medc_query_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_medc_query_non_visio INTEGER,
  hv_medc_query_numb INTEGER,
  hv_medc_query_query WIDEMEMO,
  hv_medc_query_type WIDESTRING(1) -- every layout type is one character; "= 1" and "= '1'" read it alike
);
CREATE INDEX @hv_medc_query_numb ON hv_medc_query (hv_medc_query_numb);

-- hv_medc_recept: prescriptions.
CREATE TABLE hv_medc_recept (
  hv_medc_recept_id AUTOINC(INTEGER),
  hv_medc_recept_active_status INTEGER,
  hv_medc_recept_date_now DATE,
  hv_medc_recept_date_recept DATE,
  hv_medc_recept_doctor_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_recept_doctor_id INTEGER,
  hv_medc_recept_drtype_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_recept_drtype_id INTEGER,
  hv_medc_recept_items_count INTEGER,
  hv_medc_recept_items_open INTEGER,
  hv_medc_recept_owner_id INTEGER,
  hv_medc_recept_pharma_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_recept_pharma_id INTEGER,
  hv_medc_recept_reference WIDESTRING(12), -- a reference of a letter, "-" and eight digits
  hv_medc_recept_register_datetime DATETIME,
  PRIMARY KEY @hv_medc_recept_id (hv_medc_recept_id)
);

-- hv_medc_supplier: makers.
CREATE TABLE hv_medc_supplier (
  hv_medc_supplier_id AUTOINC(INTEGER),
  hv_medc_supplier_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_supplier_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_medc_supplier_id (hv_medc_supplier_id)
);

-- hv_medc_usage: intake table, 7 days (rebuilt).
CREATE TABLE hv_medc_usage (
  hv_medc_usage_id AUTOINC(INTEGER),
  hv_medc_usage_alarm_done BOOLEAN DEFAULT FALSE,
  hv_medc_usage_datetime_fill DATETIME,
  hv_medc_usage_datetime_take DATETIME,
  hv_medc_usage_hist_ID INTEGER, -- spelt as given; read as _hist_id, since names are found without case
  hv_medc_usage_hist_beforeafter WIDESTRING(100), -- a name or short text: 100
  hv_medc_usage_hist_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_usage_hist_earlylate WIDESTRING(100), -- a name or short text: 100
  hv_medc_usage_hist_format_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_usage_hist_number WIDESTRING(100), -- a name or short text: 100
  hv_medc_usage_hist_owner WIDESTRING(100), -- a name or short text: 100
  hv_medc_usage_output_type WIDESTRING(100) -- a name or short text: 100
);

-- hv_medc_reference: reference counters per letter and type (R/M).
CREATE TABLE hv_medc_reference (
  hv_medc_reference_char WIDESTRING(1),
  hv_medc_reference_clean BOOLEAN DEFAULT FALSE,
  hv_medc_reference_numb INTEGER,
  hv_medc_reference_type WIDESTRING(1)
);

-- hv_medc_official: official substance names.
CREATE TABLE hv_medc_official (
  hv_medc_official_id AUTOINC(INTEGER),
  hv_medc_official_desc WIDESTRING(100), -- the medication combos take 100
  hv_medc_official_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_medc_official_id (hv_medc_official_id)
);
