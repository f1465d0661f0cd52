-- The file extensions (without their dot) the media-file check looks for,
-- per mode: music files for "disc", video files for "film".

INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('disc', 'aac');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('disc', 'flac');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('disc', 'm4a');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('disc', 'mp3');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('disc', 'ogg');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('disc', 'wav');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('disc', 'wma');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('film', 'avi');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('film', 'm4v');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('film', 'mkv');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('film', 'mov');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('film', 'mp4');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('film', 'mpeg');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('film', 'mpg');
INSERT INTO hv_book_synctype (hv_book_synctype_bookdiscfilm, hv_book_synctype_extension) VALUES ('film', 'wmv');
