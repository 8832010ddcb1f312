#!/usr/bin/env python3
"""Checks of the release package.

package_test.py contents SOURCE_DIR ZIP PROGRAM DOCUMENT...
                                             what the zip holds, and how
package_test.py readme SOURCE_DIR            the README names the version of VERSION
package_test.py sizes SOURCE_DIR PROGRAM     each size in bytes that the README or the
                                             design notes give is a bound the build keeps
package_test.py reproducible SOURCE_DIR WORK two fresh folders, the same bytes
package_test.py refuses SOURCE_DIR WORK      scripts/package.sh in a copy refuses a
                                             broken document and packs a noted one
package_test.py packer SOURCE_DIR WIN32 WORK the packer on a table of document sets:
                                             a sample's text refused, named, or let in

The decoder is the one scripts/build.sh built for the checkout: KE_JPEG_DIR
names its folder, KE_DEPS_DIR its cache and KE_JPEG_VERSION its version.
"""
import fcntl
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

# A line of BUILDINFO: a document and the SHA-256 of the bytes that went in.
DOCUMENT_HASH = r"^document: ke_info/(\S+) sha256 ([0-9a-f]{64})$"

failures = []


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


def contents(src, zip_path, program, documents):
    v = version(src)
    check(os.path.basename(zip_path) == f"Kezikonyv-{v}.zip", f"named after VERSION ({v})")
    z = zipfile.ZipFile(zip_path)
    names = [i.filename for i in z.infolist()]
    expected = ["Project1.exe", "OLVASSEL.txt", "LICENSE", "THIRD-PARTY", "BUILDINFO", "ke_info/"] + \
        ["ke_info/" + d for d in documents]
    if "kecheck.exe" in names:
        expected.insert(1, "kecheck.exe")
    check(names == expected, "entries in their order: " + ", ".join(names))
    check(all(i.date_time == (1980, 1, 1, 0, 0, 0) for i in z.infolist()), "one fixed time stamp")
    modes = {i.filename: (i.create_system, i.external_attr >> 16) for i in z.infolist()}
    check(all(m == (3, 0o040755 if n.endswith("/") else 0o100644) for n, m in modes.items()),
          "fixed permissions: 644 for files, 755 for the folder")

    dist = os.path.dirname(os.path.abspath(zip_path))
    check(z.read("Project1.exe") == read(program), "Project1.exe as built")
    check(all(z.read("ke_info/" + d) == read(os.path.join(src, "ke_info", d)) for d in documents),
          "the four documents as in ke_info/")

    # Texts for Notepad: UTF-8 with a byte-order mark and CR LF, whatever the system's code page.
    texts = {}
    for name in ("OLVASSEL.txt", "LICENSE", "THIRD-PARTY", "BUILDINFO"):
        raw = z.read(name) if name in names else b""
        check(raw.startswith(b"\xef\xbb\xbf"), f"{name}: starts with the UTF-8 byte-order mark")
        check(raw.count(b"\n") > 10 and raw.count(b"\n") == raw.count(b"\r\n") == raw.count(b"\r")
              and raw.endswith(b"\r\n"), f"{name}: CR LF line breaks only")
        try:
            texts[name] = raw[3:].decode("utf-8")
        except UnicodeDecodeError:
            texts[name] = ""
        check(texts[name] != "" and re.search(r"@[A-Z_]+@", texts[name]) is None, f"{name}: UTF-8, every placeholder filled")
    text = texts["OLVASSEL.txt"]
    check(any(c in text for c in "őű"), "OLVASSEL.txt: its accented letters as themselves")
    for needle in [v, "Indítás helye", "Start in", "wine Project1.exe", "Proton", "Cannot open file", "ke_info",
                   "kecheck.exe", "LICENSE", "THIRD-PARTY", "Independent JPEG"]:
        check(needle in text, f"OLVASSEL.txt mentions {needle!r}")
    title, underline = (text.split("\r\n") + ["", ""])[:2]
    check(set(underline) == {"="} and len(underline) == len(title), "OLVASSEL.txt: the title underlined to its length")
    check(texts["LICENSE"].replace("\r\n", "\n") == read(os.path.join(src, "LICENSE")).decode("utf-8"),
          "LICENSE as in the tree")
    check(re.search(r"^Version: (?:\d+:)?[0-9][\w.+~-]* ", texts["THIRD-PARTY"], re.M) is not None,
          "THIRD-PARTY names the libjpeg-turbo version that went in")

    # The decoder's licence texts as the version built ships them, and what BUILDINFO says of it.
    jpeg = decoder_dir()
    if jpeg:
        third = texts["THIRD-PARTY"].replace("\r\n", "\n")
        jv = read(os.path.join(jpeg, "VERSION")).decode().strip()
        check(f"Version: {jv} " in third, f"THIRD-PARTY: the decoder's version {jv}")
        shipped = re.search(r"\nIts LICENSE\.md:\n\n(.*?)\n\nThe IJG licence that LICENSE\.md names", third, re.S)
        check(shipped is not None and shipped.group(1) == read(os.path.join(jpeg, "LICENSE.md")).decode("utf-8").strip("\n"),
              "THIRD-PARTY holds the decoder's LICENSE.md as that version ships it")
        ijg = read(os.path.join(jpeg, "README.ijg")).decode("utf-8")
        legal = ijg[ijg.index("\nLEGAL ISSUES\n") + 1:]
        check(legal[:legal.index("In legalese:")] in third, "THIRD-PARTY holds README.ijg's LEGAL ISSUES")
        info = dict(l.split(": ", 1) for l in texts["BUILDINFO"].replace("\r\n", "\n").splitlines() if ": " in l
                    and not l.startswith("package: "))
        name, digest = read(os.path.join(jpeg, "SOURCE")).decode().split()
        check(info.get("libjpeg-turbo") == jv and info.get("libjpeg-turbo source") == f"{name} sha256 {digest}",
              "BUILDINFO: the decoder's version and its .dsc's SHA-256")
        check(info.get("zip time stamp", "").startswith("1980-01-01 00:00:00"), "BUILDINFO: the entries' time stamp")
        check(re.fullmatch(r"[0-9a-f]{40}", info.get("commit", "")) is not None
              and info.get("tree") in ("clean", "changed (files differ from the commit)")
              or info.get("commit", "").startswith("none"), "BUILDINFO: the commit, and whether its tree was clean")
        packages = re.findall(r"^package: (\S+) ", texts["BUILDINFO"], re.M)
        check(len(packages) >= 8 and "nasm" in packages and "cmake" in packages,
              "BUILDINFO: the tools' packages: " + ", ".join(packages))
    third_party_names(texts["THIRD-PARTY"])

    sums = read(os.path.join(dist, "SHA256SUMS")).decode()
    check(sums == f"{sha256(zip_path)}  {os.path.basename(zip_path)}\n", "SHA256SUMS holds the zip's hash")

    for exe, data in (("Project1.exe", read(program)), ("kecheck.exe", z.read("kecheck.exe") if "kecheck.exe" in names else b"")):
        m = re.search(rb'<assemblyIdentity type="win32" name="Vellmoor\.[A-Za-z.]+" version="([0-9.]+)"', data)
        check(m is not None and m.group(1).decode() == v + ".0",
              f"{exe}: its manifest's version is VERSION's {v}.0 (is {m and m.group(1).decode()})")
    hashes = re.findall(DOCUMENT_HASH, texts["BUILDINFO"].replace("\r\n", "\n"), re.M)
    check(hashes == [(d, hashlib.sha256(z.read("ke_info/" + d)).hexdigest()) for d in documents],
          "BUILDINFO: each document's SHA-256, as packed")

    rc = subprocess.run(["i686-w64-mingw32-windres", "-i", program, "-O", "rc"],
                        capture_output=True, text=True, errors="replace").stdout
    parts = v.split(".")
    check(f"FILEVERSION {', '.join(parts)}, 0" in rc and f'"FileVersion", "{v}"' in rc
          and f'"ProductVersion", "{v}"' in rc, f"version resource {v}")


def decoder_dir():
    """The decoder's folder from KE_JPEG_DIR, or a FAIL line."""
    folder = os.environ.get("KE_JPEG_DIR", "")
    ok = os.path.isfile(os.path.join(folder, ".ke-ready"))
    check(ok, f"KE_JPEG_DIR names a built decoder ({folder!r}; scripts/build.sh names it)")
    return folder if ok else None


def third_party_names(text):
    """Every file the link names by a third party's heading: no winpthreads."""
    check("winpthread" not in text and "libpthread" not in text, "THIRD-PARTY names no winpthreads")


def hold(folder):
    """A shared lock on the decoder's entry while a copy builds with it (scripts/cache.sh)."""
    f = open(folder + ".lock", "a")
    fcntl.flock(f, fcntl.LOCK_SH)
    open(folder + ".used", "a").close()
    os.utime(folder + ".used")
    return f


def readme(src):
    v = version(src)
    text = read(os.path.join(src, "README.md")).decode("utf-8")
    named = re.findall(r"Kezikonyv-(\d+\.\d+\.\d+)", text) + re.findall(r"(?i)\bversion\W+(\d+\.\d+\.\d+)", text)
    check(len(named) >= 2, "README names the version and the package")
    for n in sorted(set(named)):
        check(n == v, f"README: {n} is the version in VERSION ({v})")


# The commands that the read-mes may give a size in bytes with, and how this
# test measures the same. Each is given as a bound, "at most 1,600,000 bytes
# (`stat -c %s dist/Project1.exe`)" or "under ...": an exact figure would
# change with every change to the code or the art, and fail here until the
# read-me was edited by hand.
MEASURES = {
    "stat -c %s dist/Project1.exe": lambda src, program: os.path.getsize(program),
    "cat res/*.jpg | wc -c": lambda src, program: sum(
        os.path.getsize(os.path.join(src, "res", f)) for f in os.listdir(os.path.join(src, "res")) if f.endswith(".jpg")),
}
SIZE = r"\b(\d{1,3}(?:,\d{3})+|\d{4,}) bytes"


def sizes(src, program):
    for doc in ("README.md", os.path.join("docs", "DESIGN.md")):
        text = read(os.path.join(src, doc)).decode("utf-8")
        for m in re.finditer(r"(?:\b(at most|under) )?" + SIZE + r" \(`([^`]+)`\)", text):
            bound, figure, command = m.groups()
            given = f"{doc}: {m.group(0)}"
            measure = MEASURES.get(command)
            check(measure is not None, f"{given}: a command this test knows ({', '.join(MEASURES)})")
            if not measure:
                continue
            if not bound:
                check(False, f"{given}: an exact size, which every change to the program moves; "
                             "give a bound ('at most N bytes (`...`)'), which this test holds")
                continue
            built, limit = measure(src, program), int(figure.replace(",", ""))
            kept = built <= limit if bound == "at most" else built < limit
            check(kept, f"{given}: the build's is {built:,} bytes"
                        + ("" if kept else f", over the bound by {built - limit + (bound == 'under'):,}"))
        # A size of the build's own given without its command would go unchecked.
        bare = [m.group(0) for m in re.finditer(SIZE + r"(?! \(`)", text)]
        check(not bare, f"{doc}: every size of 1,000 bytes or more has its command ({', '.join(bare) or 'none'})")


def fresh_copy(src, copy):
    # Fresh time stamps, and nothing built.
    shutil.copytree(src, copy, copy_function=shutil.copy,
                    ignore=lambda d, names: {".git", "build", "dist", "__pycache__"} & set(names) if d == src else
                    {"__pycache__"} & set(names))


def recorded(tree):
    """What a Windows build tree's paths.sh says: {"KE_PROGRAM": ..., "KE_PACKAGE": ...}."""
    found = {}
    for line in read(os.path.join(tree, "paths.sh")).decode().splitlines():
        m = re.fullmatch(r"(KE_[A-Z]+)='(.*)'", line)
        if m:
            found[m.group(1)] = m.group(2)
    return found


def build(src, copy, env):
    # Only the targets the zip needs.
    fresh_copy(src, copy)
    tree = os.path.join(copy, "build", "win32")
    jobs = str(os.cpu_count() or 2)
    # The decoder that scripts/libjpeg-turbo.sh built for the source tree.
    jpeg = os.environ.get("KE_JPEG_DIR", "")
    for cmd in (["cmake", "-S", copy, "-B", tree, "-DCMAKE_BUILD_TYPE=Release", "-DKE_JPEG_DIR=" + jpeg,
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
    jpeg = decoder_dir()
    if not jpeg:
        return
    lock = hold(jpeg)  # noqa: F841 (held until the end)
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
        paths = recorded(os.path.join(folder, "build", "win32"))
        check(all(p.startswith(folder + os.sep) for p in paths.values()) and len(paths) == 2,
              "the tree records its program and zip inside its own folder")
        results.append({os.path.basename(p): sha256(p) for p in (paths["KE_PROGRAM"], paths["KE_PACKAGE"])})
    for f in results[0]:
        print(f"      {f}: {results[0][f]} / {results[1][f]}")
        check(results[0][f] == results[1][f], f"{f}: the same SHA-256 from both folders")
    # The first folder stays, built, for the refuses case.
    if not failures:
        shutil.rmtree(os.path.join(work, "second"), ignore_errors=True)


def refuses(src, copy):
    """scripts/package.sh in COPY, a fresh copy that the reproducible case
    built (its build is reused: a compile less), or made here."""
    src = os.path.abspath(src)
    check(os.environ.get("KE_DEPS_DIR", "") != "" and os.environ.get("KE_JPEG_VERSION", "") != "",
          "KE_DEPS_DIR and KE_JPEG_VERSION name the decoder's cache and version")
    if not os.path.isdir(os.path.join(copy, "build", "win32")):
        shutil.rmtree(copy, ignore_errors=True)
        fresh_copy(src, copy)
    info = os.path.join(copy, "ke_info")
    dist = os.path.join(copy, "dist")

    def package(told=[]):
        # The copy links the decoder already built for the checkout, of its version, not a new download.
        env = dict(os.environ, KE_DEPS_DIR=os.environ.get("KE_DEPS_DIR", ""),
                   KE_JPEG_VERSION=os.environ.get("KE_JPEG_VERSION", ""))
        r = subprocess.run(["sh", os.path.join(copy, "scripts", "package.sh")] + told, capture_output=True,
                           text=True, errors="replace", env=env)
        zips = sorted(f for f in os.listdir(dist) if f.endswith(".zip")) if os.path.isdir(dist) else []
        return r.returncode, r.stdout + r.stderr, zips

    # A note (mixed line breaks) does not stop the release; the samples' text
    # in documents that are no longer the samples passes only when told.
    noted = read(os.path.join(info, "linkek.keh")).rstrip(b"\r\n") + b"\r\nvege\negy sor\r\n"
    with open(os.path.join(info, "linkek.keh"), "wb") as f:
        f.write(noted)
    rc, out, zips = package(["--samples"])
    check(rc == 0 and len(zips) == 1, f"a document with a note only: packed (exit {rc}, zips {zips})")
    check("linkek.keh" in out and "note: mixed line breaks" in out, "the note is shown")
    # The samples' placeholders and example links: told last, above the zip's name.
    named = out.rfind("package: " + dist)
    told = out[out.rfind("package: the zip holds a sample's text", 0, max(named, 0)):max(named, 0)]
    check(re.search(r"keszitok\.keh:\d+:\d+: warning: placeholder", told) is not None and
          re.search(r"linkek\.keh:\d+:\d+: warning: example link", told) is not None,
          "the samples' warnings are printed above the zip's name")
    if zips:
        z = zipfile.ZipFile(os.path.join(dist, zips[0]))
        check(z.read("ke_info/linkek.keh") == noted, "the noted document goes in as it is")
    if rc != 0:
        print(out[-3000:])

    # A UTF-8 document must be fixed: refused, and the earlier zip is gone too.
    with open(os.path.join(info, "keszitok.keh"), "wb") as f:
        f.write("Készítők\r\nFordítás: Kovács Ödön\r\n".encode("utf-8"))
    rc, out, zips = package()
    check(rc != 0, f"a UTF-8 document: refused (exit {rc})")
    check(re.search(r"keszitok\.keh:1:\d+: fix: wrong encoding: UTF-8", out) is not None,
          "the finding is shown with its file, line and column")
    check(zips == [] and not os.path.exists(os.path.join(dist, "SHA256SUMS")), f"no zip in dist/ ({zips})")
    if failures:
        print(out[-3000:])


def cp1250(text):
    return text.replace("\n", "\r\n").encode("cp1250")


def at(data, needle):
    """Where kecheck puts a finding on NEEDLE: line and column, both from 1."""
    i = data.index(needle)
    return data.count(b"\n", 0, i) + 1, i - (data.rfind(b"\n", 0, i) + 1) + 1


def packer(src, tree, work):
    """make-package.py as the release target runs it, on sets of documents
    with samples of their own: (what, documents, told, refused, [(document,
    (line, column), kind) named])."""
    src, work = os.path.abspath(src), os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    names = ["hun_reszletek.keh", "jatekrol.keh", "keszitok.keh", "linkek.keh"]
    team = {"hun_reszletek.keh": cp1250("Részletek\nA magyarítás 2.0.\n"),
            "jatekrol.keh": cp1250("A játékról\nEgy szerepjáték.\n"),
            "keszitok.keh": cp1250("Készítők\nFordító: Kovács Ödön\n"),
            "linkek.keh": cp1250("Linkek\nhttps://kestrine.hu/\n")}
    lector = cp1250("Készítők\nLektor\n    [Lektor neve]\n")
    link = cp1250("Linkek\nFórum: https://forum.example.org/kestrine\n")
    samples = dict(team, **{"keszitok.keh": lector, "linkek.keh": link})
    edited = dict(samples, **{"jatekrol.keh": samples["jatekrol.keh"] + b"Vege.\r\n"})
    os.makedirs(work)
    sample_list = os.path.join(work, "samples.sha256")
    with open(sample_list, "w") as f:
        f.writelines(f"{hashlib.sha256(d).hexdigest()}  ke_info/{n}\n" for n, d in samples.items())
    named = [("keszitok.keh", at(lector, b"[Lektor neve]"), "placeholder"),
             ("linkek.keh", at(link, b"https://forum"), "example link")]
    cases = [
        ("the samples as they are", samples, False, False, []),
        ("a sample edited, the samples' text left", edited, False, True, named),
        ("the same, told that it packs samples", edited, True, False, []),
        ("the team's documents", team, False, False, []),
        ("the team's, with \"[Lektor neve]\" left", dict(team, **{"keszitok.keh": lector}), False, True, named[:1]),
        ("the team's, with an example link", dict(team, **{"linkek.keh": link}), False, True, named[1:]),
    ]
    v = version(src)
    paths = recorded(tree)
    for i, (what, docs, told, refused, places) in enumerate(cases):
        folder = os.path.join(work, str(i))
        os.makedirs(os.path.join(folder, "ke_info"))
        for n, d in docs.items():
            with open(os.path.join(folder, "ke_info", n), "wb") as f:
                f.write(d)
        out = os.path.join(folder, "dist", f"Kezikonyv-{v}.zip")
        os.makedirs(os.path.dirname(out))
        env = dict(os.environ)
        env.pop("KE_PACKAGE_SAMPLES", None)
        r = subprocess.run([sys.executable, os.path.join(src, "scripts", "make-package.py"), "--version", v,
                            "--exe", paths["KE_PROGRAM"], "--kecheck", os.path.join(tree, "kecheck.exe"),
                            "--readme", os.path.join(src, "docs", "OLVASSEL.txt"),
                            "--license", os.path.join(src, "LICENSE"),
                            "--third-party", os.path.join(tree, "package", "THIRD-PARTY"),
                            "--buildinfo", os.path.join(tree, "package", "BUILDINFO"),
                            "--ke-info", os.path.join(folder, "ke_info"), "--documents"] + names +
                           ["--out", out, "--sample-list", sample_list] + (["--samples"] if told else []) +
                           ["--check", "sh", os.path.join(src, "tests", "wine", "wine-env.sh"), "run",
                            os.environ["KE_PACKAGE_PREFIX"], "wine", os.path.join(tree, "kecheck.exe")],
                           capture_output=True, text=True, errors="replace", env=env)
        said = r.stdout + r.stderr
        made = os.path.exists(out)
        check((r.returncode != 0 and not made) if refused else (r.returncode == 0 and made),
              f"{what}: {'refused, no zip' if refused else 'packed'} (exit {r.returncode}, zip {made})")
        for doc, (line, col), kind in places:
            check(re.search(rf"^  ke_info.{re.escape(doc)}:{line}:{col}: warning: {kind}: ", said, re.M) is not None,
                  f"{what}: {doc}:{line}:{col} named, as kecheck names a {kind!r}")
        if made and not refused:
            info = zipfile.ZipFile(out).read("BUILDINFO").decode("utf-8-sig").replace("\r\n", "\n")
            hashes = dict(re.findall(DOCUMENT_HASH, info, re.M))
            check(hashes == {n: hashlib.sha256(d).hexdigest() for n, d in docs.items()},
                  f"{what}: BUILDINFO names each document's SHA-256")
            how = re.findall(r"^documents: (.*)$", info, re.M)
            expected = [] if docs is team else ["a sample's text left, packed as told (KE_PACKAGE_SAMPLES=1)"] if told \
                else ["the samples, byte for byte (a sample's text left)"]
            check(how == expected, f"{what}: BUILDINFO says {how}")
        if failures:
            print(said[-3000:])
            return
    shutil.rmtree(work, ignore_errors=True)


what = sys.argv[1]
if what == "contents":
    contents(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
elif what == "readme":
    readme(sys.argv[2])
elif what == "sizes":
    sizes(sys.argv[2], sys.argv[3])
elif what == "reproducible":
    reproducible(sys.argv[2], sys.argv[3])
elif what == "refuses":
    refuses(sys.argv[2], sys.argv[3])
elif what == "packer":
    packer(sys.argv[2], sys.argv[3], sys.argv[4])
else:
    sys.exit(__doc__)
print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
