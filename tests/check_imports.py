#!/usr/bin/env python3
"""Checks that Windows 7 SP1 can start the programs, and what the program's
manifest tells the system: check_imports.py TABLE PROGRAM [OTHER.exe ...]

Every function that a file imports statically must be in TABLE (name, DLL,
oldest Windows) with a Windows no later than 7 SP1; one missing there, or
newer, would stop the program at start on Windows 7 with "entry point not
found". The first file is the handbook, whose manifest is checked too."""
import struct
import sys
import xml.etree.ElementTree as ET

# The Windows a row may name, oldest first.
WINDOWS = ["2000", "XP", "Vista", "7", "8", "8.1", "10", "10 1507", "10 1511", "10 1607", "10 1703",
           "10 1709", "10 1803", "10 1809", "10 1903", "11"]
OLDEST_SUPPORTED = "7"

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def read_table(path):
    table = {}
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split(None, 2)
        if len(parts) != 3 or parts[2] not in WINDOWS:
            check(False, f"{path}:{number}: a row of name, DLL and one of {', '.join(WINDOWS)}")
            continue
        table[(parts[1].lower(), parts[0])] = parts[2]
    return table


class PE:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        d = self.data
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, optional = struct.unpack_from("<H", d, pe + 6)[0], struct.unpack_from("<H", d, pe + 20)[0]
        opt = pe + 24
        if struct.unpack_from("<H", d, opt)[0] != 0x10B:
            raise ValueError("not a 32-bit PE file")
        self.directories = [struct.unpack_from("<II", d, opt + 96 + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            s = opt + optional + 40 * i
            vsize, va, rawsize, raw = struct.unpack_from("<IIII", d, s + 8)
            self.sections.append((va, max(vsize, rawsize), raw))

    def at(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f"address {rva:#x} in no section")

    def string(self, rva):
        o = self.at(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("ascii")

    def imports(self):
        """(DLL, function) for every import by name; (DLL, '#n') by ordinal."""
        rva, _ = self.directories[1]
        found = []
        while rva:
            names, _, _, dll, slots = struct.unpack_from("<IIIII", self.data, self.at(rva))
            if not dll:
                break
            thunk = names or slots
            while True:
                entry = struct.unpack_from("<I", self.data, self.at(thunk))[0]
                if not entry:
                    break
                name = f"#{entry & 0xFFFF}" if entry & 0x80000000 else self.string(entry + 2)
                found.append((self.string(dll).lower(), name))
                thunk += 4
            rva += 20
        return found

    def delay_imports(self):
        return self.directories[13][0] != 0

    def manifest(self):
        """The RT_MANIFEST resource's bytes, or None."""
        base, _ = self.directories[2]
        if not base:
            return None

        def entries(rva):
            o = self.at(base + rva)
            named, ids = struct.unpack_from("<HH", self.data, o + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, o + 16 + 8 * i)

        for ident, sub in entries(0):
            if ident != 24:
                continue
            node = sub
            while node & 0x80000000:
                node = next(entries(node & 0x7FFFFFFF))[1]
            rva, size = struct.unpack_from("<II", self.data, self.at(base + node))
            return self.data[self.at(rva):self.at(rva) + size]
        return None


def check_imports(path, table):
    pe = PE(path)
    name = path.rsplit("/", 1)[-1]
    imports = pe.imports()
    check(len(imports) > 0, f"{name}: imports read ({len(imports)})")
    check(not pe.delay_imports(), f"{name}: no delayed imports")
    limit = WINDOWS.index(OLDEST_SUPPORTED)
    bad = 0
    for dll, function in imports:
        oldest = table.get((dll, function))
        if oldest is None:
            check(False, f"{name}: {dll} {function} is not in the table of imports")
            bad += 1
        elif WINDOWS.index(oldest) > limit:
            check(False, f"{name}: {dll} {function} needs Windows {oldest}, after {OLDEST_SUPPORTED} SP1")
            bad += 1
    check(bad == 0, f"{name}: every import is on Windows {OLDEST_SUPPORTED} SP1")


# The supportedOS ids of the compatibility section.
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10",
}
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def check_manifest(path):
    data = PE(path).manifest()
    check(data is not None, "program: a manifest")
    if data is None:
        return
    root = ET.fromstring(data)
    ids = [e.get("Id", "").lower() for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")]
    systems = [SUPPORTED_OS.get(i, i) for i in ids]
    check(sorted(systems, key=lambda s: WINDOWS.index(s) if s in WINDOWS else 99) == ["7", "8", "8.1", "10"],
          "manifest: supportedOS Windows 7, 8, 8.1 and 10 (is " + ", ".join(systems) + ")")
    aware = [e.text for e in root.iter(SETTINGS_2005 + "dpiAware")]
    awareness = [e.text for e in root.iter(SETTINGS_2016 + "dpiAwareness")]
    # Windows 10 1703 on reads dpiAwareness; 8.1 and 10 before it read
    # dpiAware's true/pm as per monitor, 7 and 8 its true as the system's.
    check(aware == ["true/pm"], f"manifest: dpiAware true/pm (is {aware})")
    check(awareness == ["PerMonitorV2, PerMonitor"], f"manifest: dpiAwareness PerMonitorV2, PerMonitor (is {awareness})")


def guarded(what, step, *args):
    try:
        step(*args)
    except Exception as e:  # noqa: BLE001
        check(False, f"{what}: {type(e).__name__}: {e}")


table = read_table(sys.argv[1])
for exe in sys.argv[2:]:
    guarded(exe, check_imports, exe, table)
guarded("manifest", check_manifest, sys.argv[2])
print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
