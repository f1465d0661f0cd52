#!/usr/bin/python3
"""Reads calendar files with python3-icalendar, an outside reader the tests
compare ours with. In the user's zone (TZ), for each file after "== FILE":

  import FILE...  the fields the calendar import takes from the last event,
                  by the import's rules, as dvfiles ics prints them;
  export FILE...  every VEVENT and VTODO as the reader finds it.

A file the reader cannot read gives "!! " and its error."""
import sys
from datetime import date, datetime, time, timedelta

import icalendar

MINUTES = [15, 30, 60, 120, 360, 720, 1440, 2880]
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def stamp(at):
    return at.strftime("%Y-%m-%d %H:%M:%S")


def local(value):
    """A date at 00:00, a zoned time in the user's zone, a floating one as it is."""
    if isinstance(value, datetime):
        if value.tzinfo is not None and value.utcoffset() is not None:
            return value.astimezone().replace(tzinfo=None)
        return value
    return datetime.combine(value, time())


def cut16(text, units):
    """At most this many UTF-16 units, never half a pair."""
    out, used = "", 0
    for ch in text:
        size = 2 if ord(ch) > 0xFFFF else 1
        if used + size > units:
            break
        out += ch
        used += size
    return out


def clean(text, units):
    # The import takes a line break as a blank and drops control characters.
    text = "".join(ch for ch in str(text).replace("\r\n", " ").replace("\n", " ") if ch >= " " and ch != "\x7f")
    return cut16(text.strip(), units).strip()


def minutes_of(before):
    for up in MINUTES:
        if before <= up:
            return up
    return 7200


def import_fields(cal):
    events = list(cal.walk("VEVENT"))
    if not events:
        return []
    e = events[-1]
    out = []
    summary = clean(e.get("SUMMARY", ""), 100)
    if summary:
        out.append(("summary", summary))
    start_prop = e.get("DTSTART")
    start = local(start_prop.dt) if start_prop is not None else None
    start_is_date = start_prop is not None and not isinstance(start_prop.dt, datetime)
    end = None  # the end as the file means it
    if e.get("DTEND") is not None:
        v = e["DTEND"].dt
        end = local(v) - timedelta(minutes=1) if not isinstance(v, datetime) else local(v)
    elif start_prop is not None:
        if e.get("DURATION") is not None:
            v = start_prop.dt + e["DURATION"].dt
            end = local(v) - timedelta(minutes=1) if start_is_date and not isinstance(v, datetime) else local(v)
        elif start_is_date:
            end = start + timedelta(days=1, minutes=-1)
        else:
            end = start
    later = None
    shown_end = end
    if start is not None and end is not None and end.date() > start.date():
        later = end
        shown_end = datetime.combine(start.date(), time(23, 59))
    if start is not None:
        out.append(("start", stamp(start)))
    if shown_end is not None:
        out.append(("end", stamp(shown_end)))
    if start is not None and shown_end is not None:
        all_day = start.time() == time() and shown_end == datetime.combine(start.date(), time(23, 59))
        out.append(("all_day", "1" if all_day else "0"))
    location = clean(e.get("LOCATION", ""), 250)
    if location:
        out.append(("location", location))
    info = location
    if later is not None:
        info = "End %s %d, %d %s - %s" % (MONTHS[later.month - 1], later.day, later.year, later.strftime("%H:%M"),
                                          location)
        info = cut16(info, 250)
    if info:
        out.append(("info", info))
    triggers = [a["TRIGGER"] for a in e.walk("VALARM") if a.get("TRIGGER") is not None]
    if triggers and start is not None:
        t = triggers[-1]
        before = None
        if isinstance(t.dt, timedelta):
            if str(t.params.get("RELATED", "START")).upper() == "END":
                true_end = end + timedelta(minutes=1) if (end is not None and e.get("DTEND") is not None and
                                                          not isinstance(e["DTEND"].dt, datetime)) else end
                if start_is_date and e.get("DTEND") is None and end is not None:
                    true_end = end + timedelta(minutes=1)
                if true_end is not None:
                    before = (start - true_end - t.dt).total_seconds()
            else:
                before = -t.dt.total_seconds()
        else:
            before = (start - local(t.dt)).total_seconds()
        if before is not None and before >= 0:
            out.append(("alarm_minutes", str(minutes_of(int(before // 60)))))
    return out


def when(value):
    if isinstance(value, datetime):
        return stamp(local(value))
    return "date " + value.strftime("%Y-%m-%d")


def export_fields(cal):
    out = []
    for c in cal.walk():
        if c.name not in ("VEVENT", "VTODO"):
            continue
        out.append(("kind", c.name))
        for key in ("SUMMARY", "DESCRIPTION", "LOCATION", "STATUS", "UID"):
            if c.get(key) is not None:
                out.append((key.lower(), str(c[key])))
        if c.get("CATEGORIES") is not None:
            cats = c["CATEGORIES"]
            out.append(("categories", ",".join(str(x) for x in getattr(cats, "cats", [cats]))))
        for key in ("DTSTART", "DTEND", "DUE"):
            if c.get(key) is not None:
                out.append((key.lower(), when(c[key].dt)))
        if c.get("DTSTAMP") is not None:
            out.append(("dtstamp", c["DTSTAMP"].dt.strftime("%Y%m%dT%H%M%S%z")))
        for a in c.walk("VALARM"):
            t = a.get("TRIGGER")
            if t is not None:
                out.append(("trigger", str(int(t.dt.total_seconds() // 60)) if isinstance(t.dt, timedelta)
                            else "at " + stamp(local(t.dt))))
    return out


def main():
    mode, files = sys.argv[1], sys.argv[2:]
    for path in files:
        print("== " + path)
        try:
            with open(path, "rb") as f:
                cal = icalendar.Calendar.from_ical(f.read())
            fields = import_fields(cal) if mode == "import" else export_fields(cal)
        except Exception as error:  # the reader's own faults are findings, not ours
            print("!! " + escaped(repr(error)))
            continue
        for key, value in fields:
            print(key + "\t" + escaped(value))


if __name__ == "__main__":
    main()
