-- The interface languages, all enabled: a row set to false disables that
-- language's menu entry at the next start.

INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('FR', TRUE, 'Français');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('EN', TRUE, 'English');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('DE', TRUE, 'Deutsch');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('NL', TRUE, 'Nederlands');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('IT', TRUE, 'Italiano');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('HU', TRUE, 'Magyar');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('PL', TRUE, 'Polski');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('CZ', TRUE, 'Čeština');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('ES', TRUE, 'Español');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('PT', TRUE, 'Português');
INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long) VALUES ('RO', TRUE, 'Română');
