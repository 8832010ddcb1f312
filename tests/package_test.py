#!/usr/bin/env python3
"""Checks of the release package.

package_test.py contents SOURCE_DIR ZIP      what the zip holds, and how
package_test.py readme SOURCE_DIR            the README names the version of VERSION
package_test.py reproducible SOURCE_DIR WORK two fresh folders, the same bytes
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

failures = []
DOCUMENTS = ["hun_reszletek.keh", "jatekrol.keh", "keszitok.keh", "linkek.keh"]


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def version(src):
    return read(os.path.join(src, "VERSION")).decode().strip()


def sha256(path):
    return hashlib.sha256(read(path)).hexdigest()


def contents(src, zip_path):
    v = version(src)
    check(os.path.basename(zip_path) == f"Kezikonyv-{v}.zip", f"named after VERSION ({v})")
    z = zipfile.ZipFile(zip_path)
    names = [i.filename for i in z.infolist()]
    expected = ["Project1.exe", "OLVASSEL.txt", "ke_info/"] + ["ke_info/" + d for d in DOCUMENTS]
    if "kecheck.exe" in names:
        expected.insert(1, "kecheck.exe")
    check(names == expected, "entries in their order: " + ", ".join(names))
    check(all(i.date_time == (1980, 1, 1, 0, 0, 0) for i in z.infolist()), "one fixed time stamp")
    modes = {i.filename: (i.create_system, i.external_attr >> 16) for i in z.infolist()}
    check(all(m == (3, 0o040755 if n.endswith("/") else 0o100644) for n, m in modes.items()),
          "fixed permissions: 644 for files, 755 for the folder")

    dist = os.path.dirname(os.path.abspath(zip_path))
    check(z.read("Project1.exe") == read(os.path.join(dist, "Project1.exe")), "Project1.exe as built")
    check(all(z.read("ke_info/" + d) == read(os.path.join(src, "ke_info", d)) for d in DOCUMENTS),
          "the four documents as in ke_info/")

    raw = z.read("OLVASSEL.txt")
    check(raw.count(b"\n") > 10 and raw.count(b"\n") == raw.count(b"\r\n") == raw.count(b"\r")
          and raw.endswith(b"\r\n"), "OLVASSEL.txt: CR LF line breaks only")
    try:
        text = raw.decode("cp1250")
    except UnicodeDecodeError:
        text = ""
    check(text != "" and raw != text.encode("utf-8"), "OLVASSEL.txt: Windows-1250 with accented letters")
    for needle in [v, "Indítás helye", "Start in", "wine Project1.exe", "Proton", "Cannot open file", "ke_info"]:
        check(needle in text, f"OLVASSEL.txt mentions {needle!r}")

    sums = read(os.path.join(dist, "SHA256SUMS")).decode()
    check(sums == f"{sha256(zip_path)}  {os.path.basename(zip_path)}\n", "SHA256SUMS holds the zip's hash")

    rc = subprocess.run(["i686-w64-mingw32-windres", "-i", os.path.join(dist, "Project1.exe"), "-O", "rc"],
                        capture_output=True, text=True, errors="replace").stdout
    parts = v.split(".")
    check(f"FILEVERSION {', '.join(parts)}, 0" in rc and f'"FileVersion", "{v}"' in rc
          and f'"ProductVersion", "{v}"' in rc, f"version resource {v}")


def readme(src):
    v = version(src)
    text = read(os.path.join(src, "README.md")).decode("utf-8")
    named = re.findall(r"Kezikonyv-(\d+\.\d+\.\d+)", text) + re.findall(r"(?i)\bversion\W+(\d+\.\d+\.\d+)", text)
    check(len(named) >= 2, "README names the version and the package")
    for n in sorted(set(named)):
        check(n == v, f"README: {n} is the version in VERSION ({v})")


def build(src, copy, env):
    # A fresh copy with fresh time stamps; only the targets the zip needs.
    shutil.copytree(src, copy, copy_function=shutil.copy,
                    ignore=lambda d, names: {".git", "build", "dist", "__pycache__"} & set(names) if d == src else
                    {"__pycache__"} & set(names))
    tree = os.path.join(copy, "build", "win32")
    jobs = str(os.cpu_count() or 2)
    # The decoder built by scripts/libjpeg-turbo.sh, from the source tree's build folder.
    deps = os.path.join(src, "build", "deps")
    for cmd in (["cmake", "-S", copy, "-B", tree, "-DCMAKE_BUILD_TYPE=Release", "-DKE_DEPS_DIR=" + deps,
                 "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(copy, "cmake", "mingw-i686.cmake")],
                ["cmake", "--build", tree, "-j", jobs, "--target", "release_zip"]):
        r = subprocess.run(cmd, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            print(r.stdout[-3000:], r.stderr[-3000:])
            return False
    return True


def reproducible(src, work):
    src = os.path.abspath(src)
    v = version(src)
    shutil.rmtree(work, ignore_errors=True)
    # Two folders of different depth, time zones and umasks.
    folders = [os.path.join(work, "a"), os.path.join(work, "second", "folder with a longer name")]
    envs = [dict(os.environ, TZ="UTC"), dict(os.environ, TZ="Pacific/Kiritimati")]
    results = []
    for i, (folder, env) in enumerate(zip(folders, envs)):
        start = time.monotonic()
        old = os.umask(0o022 if i == 0 else 0o077)
        try:
            ok = build(src, folder, env)
        finally:
            os.umask(old)
        check(ok, f"build in {folder}")
        if not ok:
            return
        print(f"      built in {time.monotonic() - start:.1f} s")
        results.append({f: sha256(os.path.join(folder, "dist", f)) for f in ("Project1.exe", f"Kezikonyv-{v}.zip")})
    for f in results[0]:
        print(f"      {f}: {results[0][f]} / {results[1][f]}")
        check(results[0][f] == results[1][f], f"{f}: the same SHA-256 from both folders")
    if not failures:
        shutil.rmtree(work, ignore_errors=True)


what = sys.argv[1]
if what == "contents":
    contents(sys.argv[2], sys.argv[3])
elif what == "readme":
    readme(sys.argv[2])
elif what == "reproducible":
    reproducible(sys.argv[2], sys.argv[3])
else:
    sys.exit(__doc__)
print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
