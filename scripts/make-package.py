#!/usr/bin/env python3
"""Writes the release zip and SHA256SUMS beside it, and the two texts in it
that say what it was built from.

make-package.py describe --source DIR --version V --compiler CXX --cmake CMAKE
                         --jpeg DIR --third-party TEMPLATE --out-dir DIR
    writes DIR/BUILDINFO (the commit, the decoder's version and source, the
    Debian packages of the tools) and DIR/THIRD-PARTY (TEMPLATE with the
    licence texts of what is linked: the decoder's own, from its folder, and
    GCC's and the MinGW-w64 runtime's, from the copyright files that their
    Debian packages install), each only when it changes.

make-package.py --version V --exe Project1.exe --readme OLVASSEL.txt
                [--kecheck kecheck.exe] --license LICENSE --third-party THIRD-PARTY
                --buildinfo BUILDINFO --ke-info KE_INFO --documents NAME...
                --out ZIP [--samples] [--sample-list LIST] --check CHECKER...
    writes the zip, THIRD-PARTY and BUILDINFO as describe made them.

The zip depends only on the bytes it holds: entries in a fixed order, one
fixed time stamp, fixed permissions, whatever the folder, clock or umask.
The texts are kept in UTF-8 with LF and go in as UTF-8 with a byte-order
mark and CR LF, which Notepad from Windows 7 on reads rightly whatever the
system's code page.

The documents are read once; CHECKER (kecheck, with no argument) runs on a
folder beside BUILDINFO holding those very bytes as ke_info/, and when it finds something to
fix, its findings are shown and no zip is written. Notes do not stop it. Nor
does a sample's text (kecheck's warnings: a placeholder such as
"[Lektor neve]", an example link) when the documents are the samples that
LIST (samples.sha256 beside this script) names, byte for byte, or when told with
--samples (or KE_PACKAGE_SAMPLES=1); otherwise each is named and no zip is
written. BUILDINFO gets each packed document's SHA-256.
"""
import argparse
import hashlib
import os
import re
import shutil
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


def for_notepad(path, values, text=None):
    text = read(path).decode("utf-8") if text is None else text
    if text.startswith("\ufeff") or "\r" in text:
        sys.exit(f"make-package: {path}: keep it in UTF-8 with LF and no byte-order mark; they are added here")
    for key, value in values.items():
        text = text.replace(f"@{key}@", value)
    return b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8")


def fail(message):
    sys.exit(f"make-package: {message}")


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else None


def decoder(folder):
    """The version and the source (".dsc's name and SHA-256") that scripts/libjpeg-turbo.sh wrote."""
    found = []
    for name in ("VERSION", "SOURCE"):
        path = os.path.join(folder, name)
        line = read(path).decode("utf-8").strip() if os.path.isfile(path) else ""
        if not line:
            fail(f"no {name} in the decoder's folder {folder} (scripts/libjpeg-turbo.sh writes it)")
        found.append(line)
    if not re.fullmatch(r"(?:[0-9]+:)?[0-9][A-Za-z0-9.+~-]*", found[0]) or \
            not re.fullmatch(r"\S+\.dsc [0-9a-f]{64}", found[1]):
        fail(f"the decoder's VERSION or SOURCE in {folder} is not what scripts/libjpeg-turbo.sh writes")
    return found


def owner(path):
    """The Debian package that installed a file, with its version."""
    real = os.path.realpath(path)
    # With /lib a link to /usr/lib, dpkg may know a file by either name.
    merged = [re.sub(r"^/usr/lib/", "/lib/", real), re.sub(r"^/lib/", "/usr/lib/", real)]
    for p in [path, real] + merged:
        out = run(["dpkg-query", "-S", p])
        for line in (out or "").splitlines():
            if not line.startswith("diversion "):
                qualified = line.split(": ", 1)[0].split(",")[0].strip()
                return qualified.split(":")[0], run(["dpkg-query", "-W", "-f=${Version}", qualified])
    return os.path.realpath(path), "(from no Debian package)"


def compiler_file(compiler, option):
    path = run([compiler, option])
    if not path or not os.path.isabs(path):
        fail(f"{compiler} {option} names no file")
    return path


def zlib_library():
    """The zlib this interpreter compresses with: the one mapped into this process."""
    import zlib  # noqa: F401
    with open("/proc/self/maps") as f:
        for line in f:
            path = line.split()[-1]
            if re.search(r"/libz\.so", path):
                return path
    fail("no zlib mapped into this Python")


def tools(compiler, cmake):
    """(package, version, what it did), in a fixed order, each package once."""
    found = {}
    for path, role in ((compiler, "C++ compiler"),
                       (compiler_file(compiler, "-print-file-name=libstdc++.a"), "libstdc++"),
                       (compiler_file(compiler, "-print-libgcc-file-name"), "C compiler, libgcc"),
                       (compiler_file(compiler, "-print-prog-name=ld"), "linker"),
                       (compiler_file(compiler, "-print-file-name=crt2.o"), "MinGW-w64 runtime"),
                       (shutil.which("nasm") or fail("nasm is missing"), "the decoder's SIMD"),
                       (cmake, "build"),
                       (os.path.realpath(sys.executable), "packer"),
                       (zipfile.__file__, "the packer's zipfile"),
                       (zlib_library(), "the zip's compression")):
        name, version = owner(path)
        if name in found:
            if role not in found[name][1]:
                found[name][1].append(role)
        else:
            found[name] = (version, [role])
    return [(name, version, ", ".join(roles)) for name, (version, roles) in found.items()]


def commit(src):
    """The commit of a git checkout at SRC and whether its files are the commit's, or None."""
    top = run(["git", "-C", src, "rev-parse", "--show-toplevel"])
    if not top or os.path.realpath(top) != os.path.realpath(src):
        return None
    head = run(["git", "-C", src, "rev-parse", "HEAD"])
    status = run(["git", "--no-optional-locks", "-C", src, "status", "--porcelain"])
    if not head or status is None:
        return None
    return head, status == ""


def copyright_file(package):
    path = f"/usr/share/doc/{package}/copyright"
    if not os.path.isfile(path):
        fail(f"{path} is missing: the licence texts of {package} come from there")
    return path


def lines_of(path):
    return read(path).decode("utf-8").splitlines()


def ijg_licence(folder):
    """README.ijg's LEGAL ISSUES, the IJG licence that LICENSE.md names."""
    text = lines_of(os.path.join(folder, "README.ijg"))
    try:
        start = text.index("LEGAL ISSUES")
    except ValueError:
        fail(f"no LEGAL ISSUES in {folder}/README.ijg")
    end = start + 2
    while end + 1 < len(text) and not re.fullmatch(r"=+", text[end + 1]):
        end += 1
    return "\n".join(text[start:end]).rstrip()


def gcc_exception(path):
    """From GCC's copyright file: which libraries carry the runtime library
    exception, and the exception's text."""
    text = lines_of(path)
    starts = [i for i, l in enumerate(text) if l.startswith("The following runtime libraries are licensed")]
    exc = [i for i, l in enumerate(text) if l.strip() == "GCC RUNTIME LIBRARY EXCEPTION"]
    last = [i for i, l in enumerate(text) if l.startswith("2. No Weakening of GCC Copyleft")]
    if not starts or not exc or not last or last[0] < exc[0]:
        fail(f"{path} no longer holds the GCC Runtime Library Exception as expected")
    i = starts[0]
    while i < len(text) and not (text[i] == "" and text[i - 1].lstrip().startswith("- ")):
        i += 1
    j = last[0] + 2
    while j < len(text) and text[j].strip():
        j += 1
    return "\n".join(text[starts[0]:i]) + "\n\n" + "\n".join(text[exc[0]:j])


def mingw_licences(path):
    """From the MinGW-w64 runtime's copyright file (machine-readable): the
    paragraphs of the whole project and of its C runtime (mingw-w64-crt) but
    its profiling part, which a program links only with -pg, and the texts of
    the licences they name."""
    paragraphs = [p for p in "\n".join(lines_of(path)).split("\n\n") if p.strip()]
    texts = {}
    chosen = []
    for p in paragraphs:
        p = p.strip("\n")
        fields = re.match(r"(?s)^Files:(.*?)\n(?=\S)", p)
        if p.startswith("License:") and fields is None:
            texts[p.splitlines()[0][len("License:"):].strip()] = p
        if fields is None:
            continue
        files = fields.group(1).split()
        if any(f == "*" or (f.startswith("mingw-w64-crt/") and not f.startswith("mingw-w64-crt/profile/"))
               for f in files):
            chosen.append(p)
    if not chosen:
        fail(f"{path} names no files of the MinGW-w64 runtime")
    needed = []
    for p in chosen:
        lic = re.search(r"^License: (.*)$", p, re.M)
        body = p[lic.end():].strip() if lic else ""
        if lic and not body:
            for name in re.split(r" and | or ", lic.group(1).strip()):
                if name not in needed:
                    needed.append(name)
    missing = [n for n in needed if n not in texts]
    if missing:
        fail(f"{path} has no text of the licence(s) {', '.join(missing)}")
    return "\n\n".join(chosen + [texts[n] for n in needed])


def write_if_changed(path, text):
    data = text.encode("utf-8")
    if os.path.isfile(path) and read(path) == data:
        return
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def describe(argv):
    ap = argparse.ArgumentParser(prog="make-package.py describe")
    for name in ("--source", "--version", "--compiler", "--cmake", "--jpeg", "--third-party", "--out-dir"):
        ap.add_argument(name, required=True)
    a = ap.parse_args(argv)
    version, source = decoder(a.jpeg)
    packages = tools(a.compiler, a.cmake)
    gcc_package = owner(compiler_file(a.compiler, "-print-file-name=libstdc++.a"))
    mingw_package = owner(compiler_file(a.compiler, "-print-file-name=crt2.o"))
    gcc_copyright, mingw_copyright = copyright_file(gcc_package[0]), copyright_file(mingw_package[0])

    info = [f"Kezikonyv {a.version}: what this zip was built from. scripts/verify-release.sh ZIP, in a",
            "checkout of the project, builds it again from the same commit and compares.", ""]
    c = commit(a.source)
    if c is None:
        info += ["commit: none (not built from a git checkout)"]
    else:
        info += [f"commit: {c[0]}", "tree: " + ("clean" if c[1] else "changed (files differ from the commit)")]
    info += [f"libjpeg-turbo: {version}", f"libjpeg-turbo source: {source.replace(' ', ' sha256 ')}",
             "zip time stamp: %04d-%02d-%02d %02d:%02d:%02d (every entry)" % STAMP]
    info += [f"package: {name} {v} ({role})" for name, v, role in packages]

    values = {
        "LIBJPEG_TURBO_VERSION": version,
        "LIBJPEG_TURBO_LICENSE": read(os.path.join(a.jpeg, "LICENSE.md")).decode("utf-8").strip("\n"),
        "LIBJPEG_TURBO_IJG": ijg_licence(a.jpeg),
        "GCC_SOURCE": f"{gcc_copyright} ({gcc_package[0]} {gcc_package[1]})",
        "GCC_RUNTIME_EXCEPTION": gcc_exception(gcc_copyright),
        "MINGW_SOURCE": f"{mingw_copyright} ({mingw_package[0]} {mingw_package[1]})",
        "MINGW_LICENCES": mingw_licences(mingw_copyright),
    }
    text = read(a.third_party).decode("utf-8")
    for key, value in values.items():
        if f"@{key}@" not in text:
            fail(f"{a.third_party} has no @{key}@")
        text = text.replace(f"@{key}@", value)
    left = re.findall(r"@[A-Z_]+@", text)
    if left:
        fail(f"{a.third_party}: nothing fills {', '.join(sorted(set(left)))}")
    os.makedirs(a.out_dir, exist_ok=True)
    write_if_changed(os.path.join(a.out_dir, "BUILDINFO"), "\n".join(info) + "\n")
    write_if_changed(os.path.join(a.out_dir, "THIRD-PARTY"), text)
    # This build's choice for a sample's text, so that the zip is packed
    # again, and its documents checked again, when the choice changes.
    samples = "let in" if os.environ.get("KE_PACKAGE_SAMPLES") == "1" else "refused"
    write_if_changed(os.path.join(a.out_dir, "SAMPLES"), f"a sample's text: {samples}\n")


def samples(path):
    """{name: SHA-256} of the sample documents, from a list in sha256sum's form."""
    listed = {}
    for line in read(path).decode().splitlines():
        digest, name = line.split(None, 1)
        listed[os.path.basename(name.lstrip("*"))] = digest
    return listed


def check_documents(checker, documents, told, sample_list, beside):
    """Runs the checker on exactly these bytes, in a folder made in BESIDE;
    returns how a sample's text left in them was let in (None: there is none)."""
    with tempfile.TemporaryDirectory(prefix="ke-package-", dir=beside) as folder:
        os.mkdir(os.path.join(folder, "ke_info"))
        for name, data in documents:
            if data is not None:
                with open(os.path.join(folder, "ke_info", name), "wb") as f:
                    f.write(data)
        r = subprocess.run(checker, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = r.stdout.decode("utf-8", "replace")
    sys.stdout.write(out)
    sys.stdout.flush()
    if r.returncode == 1:
        sys.exit("make-package: a document above needs fixing; no zip written")
    if r.returncode != 0:
        sys.exit(f"make-package: the document checker failed (exit {r.returncode}); no zip written")
    missing = [name for name, data in documents if data is None]
    if missing:
        sys.exit(f"make-package: missing from ke_info: {', '.join(missing)}; no zip written")
    left = [line for line in out.splitlines() if ": warning: " in line]
    if not left:
        return None
    listed = samples(sample_list)
    if all(listed.get(name) == hashlib.sha256(data).hexdigest() for name, data in documents):
        return "the samples, byte for byte (a sample's text left)"
    if told:
        return "a sample's text left, packed as told (KE_PACKAGE_SAMPLES=1)"
    print(f"make-package: a sample's text is left in {len(left)} place(s) of documents that are not the samples:")
    for line in left:
        print("  " + line)
    sys.exit("make-package: no zip written; put the real text in (the samples themselves pack only as they are,"
             " or with scripts/package.sh --samples)")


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
    ap.add_argument("--buildinfo", required=True)
    ap.add_argument("--ke-info", required=True)
    ap.add_argument("--documents", nargs="+", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--samples", action="store_true", default=os.environ.get("KE_PACKAGE_SAMPLES") == "1",
                    help="pack a sample's text left in documents that are not the samples")
    ap.add_argument("--sample-list", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "samples.sha256"))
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
    # Beside BUILDINFO, in the build folder, which the checker's sandbox shows.
    sample_text = check_documents(a.check, documents, a.samples, a.sample_list,
                                  os.path.dirname(os.path.abspath(a.buildinfo)))
    # What went in, so that whoever wrote the documents can tell their bytes in the zip.
    described = read(a.buildinfo).decode("utf-8")
    described += "".join(f"document: ke_info/{name} sha256 {hashlib.sha256(data).hexdigest()}\n"
                         for name, data in documents)
    if sample_text:
        described += f"documents: {sample_text}\n"

    members = [("Project1.exe", read(a.exe))]
    if a.kecheck:
        members.append(("kecheck.exe", read(a.kecheck)))
    members.append(("OLVASSEL.txt", for_notepad(a.readme, {"VERSION": a.version})))
    members.append(("LICENSE", for_notepad(a.license, {})))
    members.append(("THIRD-PARTY", for_notepad(a.third_party, {})))
    members.append(("BUILDINFO", for_notepad(a.buildinfo, {}, described)))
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


if sys.argv[1:2] == ["describe"]:
    describe(sys.argv[2:])
else:
    main()
