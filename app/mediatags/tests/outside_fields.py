"""What mutagen reads of audio files, as the values our readers are to
give, derived by their rules: the last frame of an identifier wins, COMM's
description dropped, everything up to a genre's last ")" removed, texts
trimmed. Prints one JSON object, by file path.

    outside_fields.py id3|mp3|ape|asf|write-frames FILE...
"""
import json
import sys

import mutagen.apev2
import mutagen.asf
import mutagen.id3
import mutagen.mp3


def trimmed(text):
    return text.strip("".join(chr(c) for c in range(33)))


def windows_1252(raw):
    """Single-byte text as our readers take it: Windows-1252, its five
    undefined bytes the C1 controls of their value."""
    return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252") for b in raw)


def first(frame):
    """A frame's first text; mutagen reads single-byte text as Latin-1,
    which gives back the bytes."""
    if frame is None:
        return ""
    text = getattr(frame, "text", None)
    if text is None:
        return str(frame)
    if not text:
        return ""
    value = str(text[0])
    if getattr(frame, "encoding", 0) == 0:
        value = windows_1252(value.encode("latin-1"))
    return trimmed(value)


def id3_fields(path):
    out = {}
    with open(path, "rb") as f:
        data = f.read()
    tag = mutagen.id3.ID3(path, translate=False, load_v1=False) if data[:3] == b"ID3" else None
    if tag is not None:
        def get(*ids):
            for i in ids:
                frames = tag.getall(i)
                if frames and first(frames[-1]):
                    return first(frames[-1])
            return ""

        genre = get("TCON")
        if ")" in genre:
            genre = trimmed(genre[genre.rfind(")") + 1:])
        year = get("TYER", "TYE")
        if not year:
            year = get("TDRC", "TOR")[:4]
        links = tag.getall("WXXX")
        out["v2"] = {
            "version": tag.version[1],
            "title": get("TIT2", "TT2") or get("TIT1", "TT1"),
            "artist": get("TPE1", "TP1") or get("TOPE", "TOA"),
            "album": get("TALB", "TAL") or get("TOAL", "TOT"),
            "track": get("TRCK", "TRK"),
            "year": year,
            "genre": genre,
            "comment": first(tag.getall("COMM")[-1]) if tag.getall("COMM") else "",
            "composer": get("TCOM", "TCM"),
            "encoder": get("TENC", "TEN"),
            "copyright": get("TCOP", "TCR"),
            "language": get("TLAN", "TLA"),
            "link": trimmed(links[-1].url) if links else "",
        }
    if len(data) >= 128 and data[-128:-125] == b"TAG":
        v1 = mutagen.id3.ParseID3v1(data[-128:])
        out["v1"] = {
            "title": first(v1.get("TIT2")),
            "artist": first(v1.get("TPE1")),
            "album": first(v1.get("TALB")),
            "year": first(v1.get("TDRC")),
            "comment": first(v1.get("COMM")),
            "track": first(v1.get("TRCK")),
            "genre": data[-1],
        }
    return out


def mp3_fields(path):
    info = mutagen.mp3.MP3(path).info
    return {"version": info.version, "layer": info.layer, "sample_rate": info.sample_rate, "mode": info.mode,
            "bitrate": info.bitrate, "length": info.length}


def ape_fields(path):
    tag = mutagen.apev2.APEv2(path)
    return {"items": [[key, trimmed(windows_1252(str(value).encode("utf-8")[:250]))] for key, value in tag.items()]}


def asf_fields(path):
    f = mutagen.asf.ASF(path)
    tags = f.tags or {}

    def get(*names):
        value = ""
        for n in names:
            if n in tags and tags[n] and isinstance(tags[n][-1], mutagen.asf.ASFUnicodeAttribute):
                value = trimmed(str(tags[n][-1]))[:250]
        return value

    return {"title": get("Title", "WM/Title"), "artist": get("Author", "WM/Author"), "album": get("WM/AlbumTitle"),
            "year": get("WM/Year"), "genre": get("WM/Genre"), "comment": get("Description", "WM/Description"),
            "track": get("WM/Track"), "bitrate": f.info.bitrate}


def write_frames(path):
    """Frames in the four encodings, a COMM with a description, a track of
    3/12 and a genre of (17)Rock, as a 2.4 tag."""
    tag = mutagen.id3.ID3()
    tag.add(mutagen.id3.TIT2(encoding=0, text="Caf\u00e9"))
    tag.add(mutagen.id3.TPE1(encoding=1, text="\u0141\u00f3d\u017a \u00ff"))
    tag.add(mutagen.id3.TALB(encoding=2, text="\u010cesk\u00e9"))
    tag.add(mutagen.id3.TCOM(encoding=3, text="\u0218tefan"))
    tag.add(mutagen.id3.COMM(encoding=1, lang="eng", desc="Desc", text="The \u0151 comment"))
    tag.add(mutagen.id3.TRCK(encoding=0, text="3/12"))
    tag.add(mutagen.id3.TCON(encoding=0, text="(17)Rock"))
    tag.add(mutagen.id3.TDRC(encoding=0, text="2016-01-05"))
    tag.save(path, v2_version=4)
    return {}


def main():
    mode, files = sys.argv[1], sys.argv[2:]
    read = {"id3": id3_fields, "mp3": mp3_fields, "ape": ape_fields, "asf": asf_fields,
            "write-frames": write_frames}[mode]
    print(json.dumps({path: read(path) for path in files}, ensure_ascii=False))


if __name__ == "__main__":
    main()
