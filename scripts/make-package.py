#!/usr/bin/env python3
"""Writes the release zip and SHA256SUMS beside it.

make-package.py --version V --exe Project1.exe --readme OLVASSEL.txt
                [--kecheck kecheck.exe] --license LICENSE --third-party THIRD-PARTY
                --libjpeg-turbo DIR --ke-info KE_INFO --documents NAME...
                --out ZIP --check CHECKER...

The zip depends only on the bytes it holds: entries in a fixed order, one
fixed time stamp, fixed permissions, whatever the folder, clock or umask.
OLVASSEL.txt, LICENSE and THIRD-PARTY are kept in UTF-8 with LF and go in
as UTF-8 with a byte-order mark and CR LF, which Notepad from Windows 7 on
reads rightly whatever the system's code page. THIRD-PARTY names the
libjpeg-turbo that DIR holds (the version scripts/libjpeg-turbo.sh wrote).

The documents are read once; CHECKER (kecheck, with no argument) runs on a
folder holding those very bytes as ke_info/, and when it finds something to
fix, its findings are shown and no zip is written. Notes do not stop it.
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile

STAMP = (1980, 1, 1, 0, 0, 0)
FILE_MODE = 0o100644
DIR_MODE = 0o040755


def read(path):
    with open(path, "rb") as f:
        return f.read()


def for_notepad(path, values):
    text = read(path).decode("utf-8")
    if text.startswith("\ufeff") or "\r" in text:
        sys.exit(f"make-package: {path}: keep it in UTF-8 with LF and no byte-order mark; they are added here")
    for key, value in values.items():
        text = text.replace(f"@{key}@", value)
    return b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8")


def decoder_version(folder):
    # VERSION is what the build script writes; older builds left the version in their stamp only.
    for name in ("VERSION", ".ke-ready"):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            lines = read(path).decode("utf-8", "replace").splitlines()
            if lines and re.fullmatch(r"(?:[0-9]+:)?[0-9][A-Za-z0-9.+~-]*", lines[0].strip()):
                return lines[0].strip()
    sys.exit(f"make-package: no libjpeg-turbo version in {folder} (scripts/libjpeg-turbo.sh writes it)")


def check_documents(checker, documents):
    with tempfile.TemporaryDirectory(prefix="ke-package-") as folder:
        os.mkdir(os.path.join(folder, "ke_info"))
        for name, data in documents:
            if data is not None:
                with open(os.path.join(folder, "ke_info", name), "wb") as f:
                    f.write(data)
        r = subprocess.run(checker, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    sys.stdout.write(r.stdout.decode("utf-8", "replace"))
    sys.stdout.flush()
    if r.returncode == 1:
        sys.exit("make-package: a document above needs fixing; no zip written")
    if r.returncode != 0:
        sys.exit(f"make-package: the document checker failed (exit {r.returncode}); no zip written")
    missing = [name for name, data in documents if data is None]
    if missing:
        sys.exit(f"make-package: missing from ke_info: {', '.join(missing)}; no zip written")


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
    ap.add_argument("--readme", required=True)
    ap.add_argument("--kecheck")
    ap.add_argument("--license", required=True)
    ap.add_argument("--third-party", required=True)
    ap.add_argument("--libjpeg-turbo", required=True)
    ap.add_argument("--ke-info", required=True)
    ap.add_argument("--documents", nargs="+", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--check", nargs=argparse.REMAINDER, required=True)
    a = ap.parse_args()

    # A refused release leaves no zip behind, not even an older one.
    out = os.path.abspath(a.out)
    sums = os.path.join(os.path.dirname(out), "SHA256SUMS")
    for stale in (out, sums):
        if os.path.exists(stale):
            os.remove(stale)

    documents = []
    for name in a.documents:
        path = os.path.join(a.ke_info, name)
        documents.append((name, read(path) if os.path.isfile(path) else None))
    check_documents(a.check, documents)

    members = [("Project1.exe", read(a.exe))]
    if a.kecheck:
        members.append(("kecheck.exe", read(a.kecheck)))
    members.append(("OLVASSEL.txt", for_notepad(a.readme, {"VERSION": a.version})))
    members.append(("LICENSE", for_notepad(a.license, {})))
    members.append(("THIRD-PARTY", for_notepad(a.third_party, {"LIBJPEG_TURBO_VERSION": decoder_version(a.libjpeg_turbo)})))
    members.append(("ke_info/", None))
    for name, data in documents:
        members.append(("ke_info/" + name, data))

    # Written aside and renamed, so a failed run never leaves half a zip.
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, data in members:
            if data is None:
                z.writestr(entry(name, DIR_MODE), b"")
            else:
                z.writestr(entry(name, FILE_MODE), data, compresslevel=9)
    os.replace(tmp, out)

    digest = hashlib.sha256(read(out)).hexdigest()
    with open(sums, "w", newline="\n") as f:
        f.write(f"{digest}  {os.path.basename(out)}\n")
    print(f"{os.path.basename(out)}: {len(members)} entries, sha256 {digest}")


main()
