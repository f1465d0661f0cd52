#!/usr/bin/python3
"""Reads calendar files with python3-icalendar, an outside reader, and
prints for each file after "== FILE" every VEVENT's summary, start, end
and UID, and each of its alarms' trigger in minutes."""
import sys

import icalendar


def main():
    for path in sys.argv[1:]:
        print("== " + path)
        try:
            with open(path, "rb") as f:
                cal = icalendar.Calendar.from_ical(f.read())
        except Exception as error:  # the reader's own words
            print("!! " + str(error))
            continue
        for event in cal.walk("VEVENT"):
            print("event\t%s\t%s\t%s\t%s" % (event.get("SUMMARY"), event.decoded("DTSTART").strftime("%Y%m%dT%H%M%S"),
                                            event.decoded("DTEND").strftime("%Y%m%dT%H%M%S"), event.get("UID")))
            for alarm in event.walk("VALARM"):
                print("alarm\t%d" % int(alarm.decoded("TRIGGER").total_seconds() // 60))


main()
