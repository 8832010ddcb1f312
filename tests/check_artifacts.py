#!/usr/bin/env python3
"""Checks the program's pictures, icon and PE file, and what its link and
kecheck.exe's took in: check_artifacts.py SOURCE_DIR EXE WIN32_DIR LAYOUT
(WIN32_DIR: the tree whose Project1.map and kecheck.map are those links'
maps; LAYOUT: the layout.txt that cmake/layout.cmake wrote from
src/core/layout.h at the configure)."""
import os
import re
import struct
import subprocess
import sys

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def jpeg(path, width, height):
    data = open(path, "rb").read()
    name = os.path.basename(path)
    check(data[:2] == b"\xff\xd8" and data[6:11] == b"JFIF\0", name + ": JFIF")
    check(data[11:13] == b"\x01\x02", name + ": JFIF version 1.02")
    pos, sof = 2, None
    while pos < len(data) - 4:
        if data[pos] != 0xFF:
            check(False, f"{name}: a marker at byte {pos}")
            break
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            sof = (marker, data[pos + 4:pos + 2 + length])
            break
        pos += 2 + length
    check(sof is not None and sof[0] == 0xC0, name + ": baseline (SOF0)")
    if sof:
        seg = sof[1]
        precision, h, w, count = seg[0], *struct.unpack(">HH", seg[1:5]), seg[5]
        check((w, h) == (width, height), f"{name}: {width} x {height} (is {w} x {h})")
        check(precision == 8 and count == 3, name + ": 8-bit, three components")
        comps = [seg[6 + 3 * i:9 + 3 * i] for i in range(count)]
        check([c[1] for c in comps] == [0x22, 0x11, 0x11], name + ": luma 2x2, chroma 1x1")


def icon(path):
    data = open(path, "rb").read()
    _, kind, count = struct.unpack("<HHH", data[:6])
    check(kind == 1 and count == 1, "icon: one image")
    w, h, colours, _, planes, bits, size, offset = struct.unpack("<BBBBHHII", data[6:22])
    check((w, h) == (32, 32) and bits == 8, "icon: 32 x 32 at 8 bits per pixel")
    check(size == 2216, f"icon: image of 2216 bytes (is {size})")
    hdr = struct.unpack("<IiiHH", data[offset:offset + 16])
    check(hdr[0] == 40 and hdr[2] == 64 and hdr[4] == 8, "icon: BMP header with XOR and AND mask")


def pe(exe):
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True).stdout
    check("file format pei-i386" in subprocess.run(["i686-w64-mingw32-objdump", "-f", exe],
                                                    capture_output=True, text=True).stdout, "32-bit PE")
    check("Subsystem\t\t00000002" in dump, "GUI subsystem")
    dlls = sorted({l.split(":", 1)[1].strip().lower() for l in dump.splitlines() if "DLL Name:" in l})
    allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "imm32.dll", "msvcrt.dll"}
    check(set(dlls) <= allowed, "imports only system DLLs: " + ", ".join(dlls))
    rc = subprocess.run(["i686-w64-mingw32-windres", "-i", exe, "-O", "rc"], capture_output=True,
                        text=True, errors="replace").stdout
    blocks = rc.split("/* Type: ")
    group = [b for b in blocks if b.startswith("group icon") and '"MAINICON"' in b]
    check(len(group) == 1 and "LANGUAGE 14, 1" in group[0], "MAINICON, language 1038")
    first_group = next((b for b in blocks if b.startswith("group icon")), "")
    check('"MAINICON"' in first_group, "MAINICON is the first icon group")
    check("asInvoker" in rc and "Microsoft.Windows.Common-Controls" in rc, "manifest: asInvoker, common controls 6")
    version = next((b for b in blocks if "VERSIONINFO" in b), "")
    check(re.search(r'BLOCK "StringFileInfo"\s*BEGIN\s*BLOCK "040E04E2"', version) is not None,
          "version info: strings in block 040E04E2 (Hungarian, Windows-1250)")
    check(re.search(r'VALUE "Translation",\s*0x40e,\s*1250\b', version) is not None,
          "version info: translation 0x040E, 1250")
    raw = open(exe, "rb").read()
    check(b">true/pm</dpiAware>" in raw and b">PerMonitorV2, PerMonitor</dpiAwareness>" in raw,
          "manifest: per-monitor DPI-aware (v2, with fallbacks)")
    check(b">true</longPathAware>" in raw, "manifest: long-path aware")


def muldiv(value, dpi):
    """Windows' MulDiv(value, dpi, 96): rounded half away from zero."""
    return (value * dpi + 48) // 96


def read_layout(path):
    """The layout's facts as cmake/layout.cmake writes them, one a line: the
    pictures' sizes and the densities the art is drawn for with their files'
    suffixes (kArt). Inside the program each picture is a resource type of
    its own, with the art for a density numbered by that density."""
    facts = {"art": []}
    for line in open(path, encoding="utf-8").read().splitlines():
        kind, _, rest = line.partition(" ")
        if kind in ("main", "close"):
            facts[kind] = tuple(int(v) for v in rest.split())
        elif kind == "art":
            dpi, _, suffix = rest.partition(" ")
            facts["art"].append((int(dpi), suffix))
    return facts


def art_2x_and_pointer(src, exe, facts):
    """The pictures for the other densities and the no-drop pointer, as files and inside the program."""
    res = os.path.join(src, "res")
    art = facts["art"]
    check(art[:1] == [(96, "")] and len(art) > 1, "layout.h: kArt lists 96 dpi first, and more")
    (mw, mh), (cw, ch) = facts["main"], facts["close"]
    for dpi, suffix in art[1:]:
        jpeg(os.path.join(res, f"fokep{suffix}.jpg"), muldiv(mw, dpi), muldiv(mh, dpi))
        jpeg(os.path.join(res, f"bezar{suffix}.jpg"), muldiv(cw, dpi), muldiv(ch, dpi))
    listed = {f"{picture}{suffix}.jpg" for picture in ("fokep", "bezar") for _, suffix in art}
    strays = sorted(f for f in os.listdir(res) if re.fullmatch(r"(fokep|bezar).*\.jpg", f) and f not in listed)
    check(not strays, f"every picture in res/ has its density in layout.h's kArt (not: {', '.join(strays) or 'none'})")

    data = open(os.path.join(res, "nodrop.cur"), "rb").read()
    _, kind, count = struct.unpack("<HHH", data[:6])
    check(kind == 2 and count == 1, "pointer: one cursor image")
    w, h, _, _, hot_x, hot_y, size, offset = struct.unpack("<BBBBHHII", data[6:22])
    check((w, h) == (32, 32), f"pointer: 32 x 32 (is {w} x {h})")
    check((hot_x, hot_y) == (0, 0), f"pointer: hot spot at 0,0 (is {hot_x},{hot_y})")
    hdr = struct.unpack("<IiiHH", data[offset:offset + 16])
    check(hdr == (40, 32, 64, 1, 1) and size == 304 and offset + size == len(data),
          "pointer: monochrome BMP of 304 bytes with image and AND mask")
    # The AND mask follows the header, two colours and the image; rows run bottom up.
    top_row = offset + 40 + 8 + 128 + 31 * 4
    check(len(data) > top_row and not data[top_row] & 0x80, "pointer: the hot spot is a drawn pixel")

    rc = subprocess.run(["i686-w64-mingw32-windres", "-i", exe, "-O", "rc"], capture_output=True,
                        text=True, errors="replace").stdout
    blocks = rc.split("/* Type: ")
    for picture in ("FOKEP", "BEZAR"):
        own = "".join(b for b in blocks if b.startswith(f'"{picture}"'))
        for dpi, _ in art:
            check(re.search(rf'^{dpi} "{picture}"', own, re.M) is not None, f"program: {picture} art for {dpi} dpi")
    check(any(b.startswith("group cursor") and '"NODROP"' in b for b in blocks), "program: NODROP pointer")


def linked(map_path):
    """The archives and objects from outside the build tree that a link took
    something from, as its map says: each archive a member was included from,
    and each object loaded whole."""
    text = open(map_path, encoding="utf-8", errors="replace").read()
    members = text.split("\nDiscarded input sections")[0]
    files = set(re.findall(r"^(\S+?\.a)\(", members, re.M)) | set(re.findall(r"^LOAD (\S+\.o)$", text, re.M))
    return sorted({os.path.basename(f) for f in files if os.path.isabs(f)})


def third_party(src, tree):
    """Each library linked into the two programs of the zip is named in THIRD-PARTY, and none is winpthreads."""
    text = open(os.path.join(src, "THIRD-PARTY"), encoding="utf-8").read()
    for name in ("Project1", "kecheck"):
        found = linked(os.path.join(tree, name + ".map"))
        check(len(found) > 5, f"{name}.map: the libraries the link took ({', '.join(found)})")
        pthreads = [f for f in found if re.match(r"lib(win)?pthread", f)]
        check(not pthreads, f"{name}: no winpthreads linked in ({', '.join(pthreads) or 'none'})")
        unnamed = [f for f in found if re.search(rf"(?<![\w.+-]){re.escape(f)}(?![\w.+-])", text) is None]
        check(not unnamed, f"{name}: every library linked in is named in THIRD-PARTY (not: {', '.join(unnamed) or 'none'})")


def guarded(what, step, *args):
    """A file that is missing or cut short is one FAIL line, and the other checks still run."""
    try:
        step(*args)
    except Exception as e:  # noqa: BLE001
        check(False, f"{what}: {type(e).__name__}: {e}")


src, exe, tree, layout = sys.argv[1:5]
facts = read_layout(layout)
guarded("fokep.jpg", jpeg, os.path.join(src, "res", "fokep.jpg"), *facts["main"])
guarded("bezar.jpg", jpeg, os.path.join(src, "res", "bezar.jpg"), *facts["close"])
guarded("icon", icon, os.path.join(src, "res", "mainicon.ico"))
if os.path.isfile(exe):
    guarded("PE file", pe, exe)
    guarded("art for other densities and pointer", art_2x_and_pointer, src, exe, facts)
    guarded("link maps", third_party, src, tree)
else:
    check(False, f"{exe} is missing: run scripts/build.sh")
print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
