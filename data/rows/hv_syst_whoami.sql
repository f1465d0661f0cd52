-- The owner's profile: one empty row, not filled in, without a start
-- password.

INSERT INTO hv_syst_whoami (hv_syst_whoami_filled, hv_syst_whoami_setpassword, hv_syst_whoami_image_yn) VALUES (FALSE, FALSE, FALSE);
