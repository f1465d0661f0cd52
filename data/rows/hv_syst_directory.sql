-- The user's folders: one row, none chosen, so that the start fills in the
-- default folders.

INSERT INTO hv_syst_directory (hv_syst_directory_backup, hv_syst_directory_import, hv_syst_directory_export, hv_syst_directory_report, hv_syst_directory_backup_mod, hv_syst_directory_import_mod, hv_syst_directory_export_mod, hv_syst_directory_report_mod) VALUES ('', '', '', '', FALSE, FALSE, FALSE, FALSE);
