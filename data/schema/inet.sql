-- Internet: the browser's history and favourites and the two internet working tables.

-- hv_inet_histfavo: browser history and favourites.
CREATE TABLE hv_inet_histfavo (
  hv_inet_histfavo_id AUTOINC(INTEGER),
  hv_inet_histfavo_count INTEGER,
  hv_inet_histfavo_datetime DATETIME,
  hv_inet_histfavo_favo BOOLEAN DEFAULT FALSE,
  hv_inet_histfavo_folder BOOLEAN DEFAULT FALSE,
  hv_inet_histfavo_folder_link_id INTEGER,
  hv_inet_histfavo_hist BOOLEAN DEFAULT FALSE,
  hv_inet_histfavo_show WIDESTRING(250), -- a page title
  hv_inet_histfavo_site WIDESTRING(250), -- a web address: 250
  hv_inet_histfavo_sort WIDESTRING(160), -- a band letter and its caption of up to 150
  PRIMARY KEY @hv_inet_histfavo_id (hv_inet_histfavo_id)
);

-- hv_inet_import: staging of the favourites import.
CREATE TABLE hv_inet_import (
  hv_inet_import_id AUTOINC(INTEGER),
  hv_inet_import_group WIDESTRING(50),
  hv_inet_import_show WIDESTRING(50),
  hv_inet_import_site WIDESTRING(99),
  hv_inet_import_type WIDESTRING(50),
  PRIMARY KEY @hv_inet_import_id (hv_inet_import_id)
);

-- hv_inet_repo: report table of the internet reports.
CREATE TABLE hv_inet_repo (
  hv_inet_repo_id AUTOINC(INTEGER),
  hv_inet_repo_group WIDESTRING(40),
  hv_inet_repo_show WIDESTRING(40),
  hv_inet_repo_site WIDESTRING(200),
  hv_inet_repo_type WIDESTRING(20),
  PRIMARY KEY @hv_inet_repo_id (hv_inet_repo_id)
);
