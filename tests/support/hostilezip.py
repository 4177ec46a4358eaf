#!/usr/bin/env python3
"""Writes one hostile .zip file, as a stranger could send one.

    hostilezip.py KIND OUTPUT

Every archive also holds a harmless picture and vocabulary file, so that
only the hostile part can be the reason it is refused. Python's zipfile
writes names and attributes as given; what it cannot write (a name that is
not UTF-8, sizes that lie) is patched into the bytes afterwards.
"""
import io
import os
import struct
import sys
import tarfile
import zipfile

KVTML = b"""<?xml version="1.0" encoding="UTF-8"?>
<kvtml version="2.0"><identifiers><identifier id="0"><locale>en</locale></identifier></identifiers>
<entries><entry id="0"><translation id="0"><text>cow</text><image>file:images/cow.jpg</image></translation></entry></entries>
</kvtml>
"""


def unix_entry(name, mode):
    info = zipfile.ZipInfo(name)
    info.create_system = 3  # Unix: the mode is read from the upper bits
    info.external_attr = mode << 16
    return info


def harmless(archive):
    archive.writestr("set.kvtml", KVTML)
    archive.writestr("images/cow.jpg", b"\xff\xd8\xff\xe0 not much of a picture")


def patch_all(data, old, new):
    assert data.count(old) == 2, (old, data.count(old))  # the local and the central header
    return data.replace(old, new)


def build(kind):
    out = io.BytesIO()
    deflated = zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(out, "w", deflated) as archive:
        harmless(archive)
        if kind == "dotdot":
            archive.writestr("images/../../escaped.jpg", b"x")
        elif kind == "absolute":
            archive.writestr(sys.argv[3], b"x")
        elif kind == "driveletter":
            archive.writestr("C:/escaped.jpg", b"x")
        elif kind == "backslash":
            archive.writestr("images/..\\..\\escaped.jpg", b"x")
        elif kind == "onlybackslashes":
            archive.writestr("..\\..\\escaped.jpg", b"x")
        elif kind == "symlink":
            archive.writestr(unix_entry("images/link.jpg", 0o120777), b"/etc/passwd")
        elif kind == "symlinkdir":
            archive.writestr(unix_entry("images/up", 0o120777), b"../..")
            archive.writestr("images/up/escaped.jpg", b"x")
        elif kind == "device":
            archive.writestr(unix_entry("images/disk.jpg", 0o060644), b"")
        elif kind == "chardevice":
            archive.writestr(unix_entry("images/null.jpg", 0o020644), b"")
        elif kind == "twice":
            archive.writestr("images/cow.jpg", b"again")
        elif kind == "notutf8":
            archive.writestr("images/cafX.jpg", b"x")
        elif kind == "ratio":
            archive.writestr("images/zeros.jpg", bytes(20 * 1024 * 1024))
        elif kind == "lyingsize":
            archive.writestr("images/zeros.jpg", bytes(20 * 1024 * 1024))
        elif kind == "large":
            info = zipfile.ZipInfo("images/noise.jpg")
            archive.writestr(info, os.urandom(3 * 1024 * 1024), zipfile.ZIP_STORED)
        elif kind == "entries":
            for i in range(5001):
                archive.writestr("images/%d.jpg" % i, b"")
        elif kind in ("truncated", "corrupt", "good"):
            archive.writestr("images/calf.jpg", os.urandom(64 * 1024) + bytes(64 * 1024))
        else:
            raise SystemExit("unknown kind " + kind)
    data = out.getvalue()

    if kind == "notutf8":
        data = patch_all(data, b"cafX", b"caf\xe9")
    elif kind == "lyingsize":
        # The entry says it unpacks to 1,000 bytes, in both of its headers.
        size = struct.pack("<I", 20 * 1024 * 1024)
        assert data.count(size) == 2
        data = data.replace(size, struct.pack("<I", 1000))
    elif kind == "truncated":
        data = data[: len(data) // 2]
    elif kind == "corrupt":
        middle = data.index(b"images/calf.jpg") + 200
        data = data[:middle] + bytes(b ^ 0x5A for b in data[middle : middle + 64]) + data[middle + 64 :]
    return data


def main():
    kind, output = sys.argv[1], sys.argv[2]
    if kind == "hardlink":
        # A zip has no hard links: a tar with one, named as a zip, is what a
        # stranger could send.
        with tarfile.open(output, "w") as archive:
            info = tarfile.TarInfo("images/passwd.jpg")
            info.type = tarfile.LNKTYPE
            info.linkname = "/etc/passwd"
            archive.addfile(info)
        return
    if kind == "notzip":
        with open(output, "wb") as f:
            f.write(b"This is no archive, only text.\n" * 100)
        return
    with open(output, "wb") as f:
        f.write(build(kind))


if __name__ == "__main__":
    main()
