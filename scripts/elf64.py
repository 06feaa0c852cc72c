"""A small reader of 64-bit little-endian ELF files: section headers and
their contents, enough for the build steps that read the linked image."""
import struct

SHT_NOBITS = 8
SHF_ALLOC = 0x2
SHF_EXECINSTR = 0x4


class Section:
    __slots__ = ("name", "type", "flags", "addr", "offset", "size")

    def __init__(self, name, type_, flags, addr, offset, size):
        self.name, self.type, self.flags = name, type_, flags
        self.addr, self.offset, self.size = addr, offset, size


class Elf:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:4] != b"\x7fELF" or d[4] != 2 or d[5] != 1:
            raise ValueError(f"{path}: not a 64-bit little-endian ELF file")
        (shoff,) = struct.unpack_from("<Q", d, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", d, 0x3A)
        raw = []
        for i in range(shnum):
            (name, type_, flags, addr, offset, size) = struct.unpack_from(
                "<IIQQQQ", d, shoff + i * shentsize)
            raw.append((name, type_, flags, addr, offset, size))
        strtab = raw[shstrndx]
        self.sections = []
        for (name, type_, flags, addr, offset, size) in raw:
            start = strtab[4] + name
            end = d.index(b"\0", start)
            self.sections.append(Section(d[start:end].decode(), type_, flags, addr, offset, size))

    def section(self, name):
        for s in self.sections:
            if s.name == name:
                return s
        return None

    def contents(self, sec):
        if sec.type == SHT_NOBITS:
            return b"\0" * sec.size
        return self.data[sec.offset:sec.offset + sec.size]

    def exec_ranges(self):
        """The [start, end) ranges of the loaded code sections."""
        return sorted((s.addr, s.addr + s.size) for s in self.sections
                      if s.flags & SHF_ALLOC and s.flags & SHF_EXECINSTR and s.size)

    def symbols(self):
        """Name -> value of every named symbol of .symtab."""
        symtab = self.section(".symtab")
        if symtab is None:
            return {}
        strtab = self.sections[self._link(symtab)]
        d = self.data
        out = {}
        for off in range(symtab.offset, symtab.offset + symtab.size, 24):
            (name, _info, _other, _shndx, value, _size) = struct.unpack_from("<IBBHQQ", d, off)
            if name:
                start = strtab.offset + name
                out[d[start:d.index(b"\0", start)].decode()] = value
        return out

    def _link(self, sec):
        i = self.sections.index(sec)
        (shoff,) = struct.unpack_from("<Q", self.data, 0x28)
        (shentsize,) = struct.unpack_from("<H", self.data, 0x3A)
        (link,) = struct.unpack_from("<I", self.data, shoff + i * shentsize + 0x28)
        return link

    def read(self, addr, size):
        """size bytes at the load address addr."""
        for s in self.sections:
            if s.flags & SHF_ALLOC and s.addr <= addr and addr + size <= s.addr + s.size:
                return self.contents(s)[addr - s.addr:addr - s.addr + size]
        raise ValueError(f"{addr:#x}+{size}: not inside a loaded section")

    def cstring(self, addr):
        """The NUL-terminated text at the load address addr."""
        for s in self.sections:
            if s.flags & SHF_ALLOC and s.addr <= addr < s.addr + s.size:
                data = self.contents(s)
                start = addr - s.addr
                return data[start:data.index(b"\0", start)].decode()
        raise ValueError(f"{addr:#x}: not inside a loaded section")
