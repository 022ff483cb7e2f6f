#!/usr/bin/env python3
"""The base edition's job as a sysop would script it: read the last caller
from <MAX>\\Lastus<task>.Bbs, show the fields, append one 202-byte record to
<MCMAIL>\\Mcmail<last character of task>.Inh under a write lock.

Usage: callink_job.py TASK
DOS directories reach the host through CALLINK_DRIVE_<letter> (drive C is /
unless mapped); names are looked up ignoring case.
"""
import fcntl
import os
import sys
import time

FIELD_WIDTHS = (("name", 36), ("city", 36), ("alias", 21), ("phone", 15))
LABELS = {"name": "Nome  : ", "city": "Citta`: ", "alias": "Alias : ", "phone": "Tel   : "}
SLOT_ORDER = ("phone", "city", "alias", "name")
SLOT_WIDTH = 40
END_MARK = 0x1A
TAIL_WINDOW = 128


def host_path(dos_path):
    drive, rest = "C", dos_path
    if len(dos_path) >= 2 and dos_path[1] == ":":
        drive, rest = dos_path[0].upper(), dos_path[2:]
    path = os.environ.get("CALLINK_DRIVE_" + drive) or "/"
    for part in (p for p in rest.split("\\") if p):
        path = os.path.join(path, find_entry(path, part))
    return path


def find_entry(directory, name):
    try:
        entries = sorted(os.listdir(directory))
    except OSError:
        return name.upper()
    if name in entries:
        return name
    for entry in entries:
        if entry.lower() == name.lower():
            return entry
    return name.upper()


def read_caller(path):
    if not os.path.exists(path):
        open(path, "wb").close()
    with open(path, "rb") as f:
        data = f.read(108)
    fields, at = {}, 0
    for name, width in FIELD_WIDTHS:
        fields[name] = data[at:at + width]
        at += width
    return fields


def compact(field):
    """NULs dropped, runs of spaces shrunk to one; spaces right after a NUL
    go too."""
    out, spaces = bytearray(), 0
    for byte in field:
        spaces = spaces + 1 if byte == 0x20 else (2 if byte == 0 else 0)
        if spaces < 2:
            out.append(byte)
    return bytes(out)


def build_record(fields, now):
    record = bytearray(b"\x13" + b"\0" * 13)
    for name in SLOT_ORDER:
        text = compact(fields[name])[:SLOT_WIDTH]
        record += bytes([len(text)]) + text.ljust(SLOT_WIDTH, b" ")
    record += b"\x05" + time.strftime("%H:%M", now).encode() + b"\0" * 6
    record += b"\x0b" + time.strftime("%m-%d-%Y ", now).encode()
    return bytes(record)


def append_record(path, record):
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX)
        size = os.fstat(fd).st_size
        start = max(0, size - TAIL_WINDOW)
        tail = os.pread(fd, size - start, start)
        marks = len(tail) - len(tail.rstrip(bytes([END_MARK])))
        os.pwrite(fd, record, size - marks)
    finally:
        os.close(fd)


def main():
    if len(sys.argv) < 2:
        print("Usage: callink_job.py TASK")
        return
    task = sys.argv[1].upper()
    fields = read_caller(host_path(os.environ.get("MAX", "") + "\\Lastus" + task + ".Bbs"))
    out = sys.stdout.buffer
    for name, _ in FIELD_WIDTHS:
        out.write(LABELS[name].encode() + fields[name].replace(b"\0", b"") + b"\r\n")
    out.flush()
    record = build_record(fields, time.localtime())
    append_record(host_path(os.environ.get("MCMAIL", "") + "\\Mcmail" + task[-1] + ".Inh"), record)


if __name__ == "__main__":
    main()
