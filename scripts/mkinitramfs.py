#!/usr/bin/env python3
"""Build an initial archive in the cpio "newc" format from a list of
items: DEST=SRC for a file, DEST=@TARGET for a symbolic link, DEST/ for a
directory.  Written by hand so that the archive's contents, owners and
times do not depend on the build machine."""
import argparse, os, stat, sys

def entry(out, name, mode, data=b"", ino=[1]):
    name_b = name.encode() + b"\0"
    hdr = "070701" + "".join("%08x" % v for v in (
        ino[0], mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name_b), 0))
    ino[0] += 1
    out.write(hdr.encode())
    out.write(name_b)
    out.write(b"\0" * (-(110 + len(name_b)) % 4))
    out.write(data)
    out.write(b"\0" * (-len(data) % 4))

ap = argparse.ArgumentParser()
ap.add_argument("-o", required=True)
ap.add_argument("items", nargs="*", help="DEST=SRC, DEST=@TARGET for a link, DEST/ for a directory")
a = ap.parse_args()
with open(a.o, "wb") as out:
    for item in a.items:
        if item.endswith("/"):
            entry(out, item.rstrip("/"), stat.S_IFDIR | 0o755)
        else:
            dest, src = item.split("=", 1)
            if src.startswith("@"):
                entry(out, dest, stat.S_IFLNK | 0o777, src[1:].encode())
                continue
            with open(src, "rb") as f:
                data = f.read()
            perm = 0o755 if os.access(src, os.X_OK) else 0o644
            entry(out, dest, stat.S_IFREG | perm, data)
    entry(out, "TRAILER!!!", 0)
