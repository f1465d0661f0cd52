-- The record counts of the overview, one row per counter, found by
-- position: books, music, films, the computer, wine and stamps collections,
-- pictures, people, documents, to-dos, the calendar, bank movements,
-- accounts and institutions, passwords, the fourth collection and
-- medication. The count at the end of every run writes the other columns.

INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('book');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('disc');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('film');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('comp');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('wine');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('post');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('imag');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('peop');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('docs');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('todo');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('plan');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('bant');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('bana');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('banb');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('pass');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('free');
INSERT INTO hv_syst_totals (hv_syst_totals_type) VALUES ('medc');
