#!/usr/bin/env python3
"""Make a boot-protocol image: the set-up stage's sectors followed by the
flat 64-bit kernel.  Fills the header fields that depend on the kernel:
setup_sects, syssize, init_size and pref_address (the load address the set-up
stage moves the kernel to)."""
import argparse, struct, subprocess, sys, tempfile, os

def flat(elf, out):
    subprocess.run(["objcopy", "-O", "binary", elf, out], check=True)
    with open(out, "rb") as f:
        return f.read()

def symbols(elf):
    out = subprocess.run(["nm", elf], capture_output=True, text=True, check=True).stdout
    syms = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            syms[parts[2]] = int(parts[0], 16)
    return syms

ap = argparse.ArgumentParser()
ap.add_argument("--setup", required=True)
ap.add_argument("--kernel", required=True)
ap.add_argument("--load-addr", required=True)
ap.add_argument("-o", required=True)
a = ap.parse_args()

load = int(a.load_addr, 0)
if load % 0x200000:
    sys.exit("load address must be 2-MiB aligned")

with tempfile.TemporaryDirectory() as tmp:
    setup = bytearray(flat(a.setup, os.path.join(tmp, "setup.bin")))
    kernel = flat(a.kernel, os.path.join(tmp, "kernel.bin"))

ks = symbols(a.kernel)
memsz = ks["_end"] - ks["_text"]
if len(setup) < 0x268 or setup[0x202:0x206] != b"HdrS":
    sys.exit("set-up stage lacks the protocol header")
setup += b"\0" * (-len(setup) % 512)
sects = len(setup) // 512 - 1
if sects < 1 or sects > 63:
    sys.exit(f"set-up stage of {sects} sectors")
kernel += b"\0" * (-len(kernel) % 16)
setup[0x1f1] = sects
struct.pack_into("<I", setup, 0x1f4, len(kernel) // 16)
struct.pack_into("<Q", setup, 0x258, load)
struct.pack_into("<I", setup, 0x260, (memsz + 4095) & ~4095)
with open(a.o, "wb") as f:
    f.write(setup)
    f.write(kernel)
