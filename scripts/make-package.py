#!/usr/bin/env python3
"""Writes the release zip and SHA256SUMS beside it.

make-package.py --version V --exe Project1.exe --documents KE_INFO
                --readme OLVASSEL.txt [--kecheck kecheck.exe] --out ZIP

The zip depends only on the bytes it holds: entries in a fixed order, one
fixed time stamp, fixed permissions, whatever the folder, clock or umask.
OLVASSEL.txt is kept in UTF-8 with LF and goes in as Windows-1250 with CR LF.
"""
import argparse
import hashlib
import os
import sys
import zipfile

DOCUMENTS = ["hun_reszletek.keh", "jatekrol.keh", "keszitok.keh", "linkek.keh"]
STAMP = (1980, 1, 1, 0, 0, 0)
FILE_MODE = 0o100644
DIR_MODE = 0o040755


def read(path):
    with open(path, "rb") as f:
        return f.read()


def players_readme(path, version):
    text = read(path).decode("utf-8").replace("@VERSION@", version)
    if "\r" in text:
        sys.exit(f"make-package: {path}: keep it with LF line breaks; CR LF is added here")
    try:
        return text.replace("\n", "\r\n").encode("cp1250")
    except UnicodeEncodeError as e:
        line = text.count("\n", 0, e.start) + 1
        sys.exit(f"make-package: {path}:{line}: {text[e.start]!r} is not in Windows-1250")


def entry(name, mode):
    info = zipfile.ZipInfo(name, STAMP)
    info.create_system = 3  # Unix, so that the modes below are read
    info.external_attr = mode << 16
    if name.endswith("/"):
        info.external_attr |= 0x10  # MS-DOS directory flag
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--version", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--documents", required=True)
    ap.add_argument("--readme", required=True)
    ap.add_argument("--kecheck")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    members = [("Project1.exe", read(a.exe))]
    if a.kecheck:
        members.append(("kecheck.exe", read(a.kecheck)))
    members.append(("OLVASSEL.txt", players_readme(a.readme, a.version)))
    members.append(("ke_info/", None))
    for doc in DOCUMENTS:
        members.append(("ke_info/" + doc, read(os.path.join(a.documents, doc))))

    # Written aside and renamed, so a failed run never leaves half a zip.
    out = os.path.abspath(a.out)
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, data in members:
            if data is None:
                z.writestr(entry(name, DIR_MODE), b"")
            else:
                z.writestr(entry(name, FILE_MODE), data, compresslevel=9)
    os.replace(tmp, out)

    digest = hashlib.sha256(read(out)).hexdigest()
    with open(os.path.join(os.path.dirname(out), "SHA256SUMS"), "w", newline="\n") as f:
        f.write(f"{digest}  {os.path.basename(out)}\n")
    print(f"{os.path.basename(out)}: {len(members)} entries, sha256 {digest}")


main()
