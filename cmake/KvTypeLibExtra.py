#!/usr/bin/env python3
"""Writes into a type library made by widl the attributes that widl's IDL grammar cannot state.

usage: KvTypeLibExtra.py <idl> <tlb>

The IDL states them as comments, so that they stand beside the declaration they belong to:
  [id(1)] long TimerInterval; // tlb: helpstring("...")   help string of a dispatch property
  [uuid(...), appobject] // tlb: predeclid                  TYPEFLAG_FPREDECLID of the coclass
                                                            declared next
The library file (the "MSFT" format) is rewritten in place. A comment naming a member or a type
that the library lacks is an error, so a misspelt name cannot pass unnoticed.
"""
import re
import struct
import sys

TYPEFLAG_FPREDECLID = 0x8
VAR_RECORD_BASE = 0x14     # a dispatch property's record without optional fields
VAR_HELPSTRING_END = 0x1c  # up to and including the help context and help string fields


def fail(message):
    sys.exit("KvTypeLibExtra: " + message)


def read_idl(path):
    """The comments' requests: ({(type, member): text}, {coclass names with predeclid})."""
    helpstrings, predeclid = {}, set()
    current, pending_predeclid = None, False
    head = re.compile(r'^\s*(dispinterface|coclass)\s+(\w+)\s*\{')
    prop = re.compile(r'\b(\w+)\s*;\s*//\s*tlb:\s*helpstring\("((?:[^"\\]|\\.)*)"\)\s*$')
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        m = head.match(line)
        if m:
            current = m.group(2)
            if pending_predeclid:
                if m.group(1) != 'coclass':
                    fail(f"{path}:{number}: predeclid belongs to a coclass")
                predeclid.add(current)
                pending_predeclid = False
            continue
        if re.search(r'//\s*tlb:\s*predeclid\s*$', line):
            pending_predeclid = True
            continue
        m = prop.search(line)
        if m:
            if current is None:
                fail(f"{path}:{number}: help string outside an interface")
            text = bytes(m.group(2), 'utf-8').decode('unicode_escape')
            helpstrings[(current, m.group(1))] = text
        elif '// tlb:' in line:
            fail(f"{path}:{number}: unknown request: {line.strip()}")
    return helpstrings, predeclid


class TypeLib:
    def __init__(self, data):
        self.d = bytearray(data)
        if self.i32(0) != 0x5446534D:
            fail("not a type library")
        varflags, self.ntypes = self.i32(20), self.i32(32)
        self.tioffs_at = 84 + (4 if varflags & 0x100 else 0)
        self.segdir = self.tioffs_at + 4 * self.ntypes

    def i32(self, off):
        return struct.unpack_from('<i', self.d, off)[0]

    def put32(self, off, value):
        struct.pack_into('<i', self.d, off, value)

    def seg(self, index):
        return self.segdir + 16 * index  # {offset, length, -1, 0x0f}

    def typeinfo(self, index):
        return self.i32(self.seg(0)) + self.i32(self.tioffs_at + 4 * index)

    def name(self, offset):
        base = self.i32(self.seg(7)) + offset
        length = self.d[base + 8]
        return self.d[base + 12:base + 12 + length].decode('latin-1')

    def insert(self, position, data):
        """Inserts bytes; every file offset at or after the position moves with them."""
        for index in range(15):
            at = self.seg(index)
            if self.i32(at) != -1 and self.i32(at) >= position:
                self.put32(at, self.i32(at) + len(data))
        for index in range(self.ntypes):
            at = self.typeinfo(index) + 4  # memoffset
            if self.i32(at) != -1 and self.i32(at) >= position:
                self.put32(at, self.i32(at) + len(data))
        self.d[position:position] = data

    def add_string(self, text):
        """Offset of the text in the string table, appended when not there yet."""
        raw = text.encode('latin-1')
        start, length = self.i32(self.seg(8)), self.i32(self.seg(8) + 4)
        offset = 0
        while offset < length:
            n = struct.unpack_from('<h', self.d, start + offset)[0]
            if self.d[start + offset + 2:start + offset + 2 + n] == raw:
                return offset
            offset += max(8, (2 + n + 3) & ~3)
        entry = struct.pack('<h', len(raw)) + raw
        entry += b'\x57' * (max(8, (len(entry) + 3) & ~3) - len(entry))
        self.insert(start + length, entry)
        self.put32(self.seg(8) + 4, length + len(entry))
        return length

    def find_type(self, name):
        for index in range(self.ntypes):
            if self.name(self.i32(self.typeinfo(index) + 52)) == name:
                return index
        fail(f"no type {name} in the library")

    def set_var_helpstring(self, type_name, member, text):
        string = self.add_string(text)
        ti = self.typeinfo(self.find_type(type_name))
        block = self.i32(ti + 4)
        nfuncs, nvars = self.i32(ti + 24) & 0xffff, self.i32(ti + 24) >> 16
        count = nfuncs + nvars
        for k in range(nfuncs, count):
            infolen = self.i32(block)
            tables = block + 4 + infolen
            if self.name(self.i32(tables + 4 * (count + k))) != member:
                continue
            record = block + 4 + self.i32(tables + 4 * (2 * count + k))
            info = self.i32(record)
            size = info & 0xffff
            if size < VAR_HELPSTRING_END:
                grow = VAR_HELPSTRING_END - size
                extra = b''.join(struct.pack('<i', v) for v in (0, -1)[(size - VAR_RECORD_BASE) // 4:])
                self.insert(record + size, extra)
                self.put32(record, (info & ~0xffff) | VAR_HELPSTRING_END)
                self.put32(block, infolen + grow)
                tables += grow
                # Records after this one start later.
                for j in range(count):
                    at = tables + 4 * (2 * count + j)
                    if self.i32(at) > record - block - 4:
                        self.put32(at, self.i32(at) + grow)
            self.put32(record + 0x18, string)
            return
        fail(f"no property {member} in {type_name}")

    def set_flag(self, type_name, flag):
        at = self.typeinfo(self.find_type(type_name)) + 48
        self.put32(at, self.i32(at) | flag)


def main():
    if len(sys.argv) != 3:
        fail("usage: KvTypeLibExtra.py <idl> <tlb>")
    idl, tlb = sys.argv[1:]
    helpstrings, predeclid = read_idl(idl)
    with open(tlb, 'rb') as f:
        lib = TypeLib(f.read())
    for (type_name, member), text in helpstrings.items():
        lib.set_var_helpstring(type_name, member, text)
    for type_name in predeclid:
        lib.set_flag(type_name, TYPEFLAG_FPREDECLID)
    with open(tlb, 'wb') as f:
        f.write(lib.d)


if __name__ == '__main__':
    main()
