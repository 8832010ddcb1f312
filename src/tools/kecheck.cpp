// kecheck: checks the handbook's four documents the way the viewer will read
// them, and with --fix converts UTF-8 ones to Windows-1250 with CR LF.
#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "core/documents.h"
#include "core/text.h"
#include "files.h"

namespace kecheck {

namespace {

constexpr std::string_view kUsage =
    "usage: kecheck [--fix [--no-backup]] [FOLDER]\n"
    "Checks the handbook's four documents in FOLDER (default: ke_info under the\n"
    "current folder) as the viewer will read them.\n"
    "  --fix        convert UTF-8 documents to Windows-1250 with CR LF; each\n"
    "               original is kept as <name>.bak\n"
    "  --no-backup  with --fix: keep no .bak\n"
    "Exit status: 0 clean (notes and warnings allowed), 1 something to fix,\n"
    "2 bad usage or a folder that cannot be read.\n";

// Filled in by Main. backup matters only when fix is set.
struct Options {
    bool fix = false, backup = true;
    Path folder;
};

// toFix counts documents and fixes counts findings: one document with three findings that must be
// fixed adds 1 to toFix and 3 to fixes.
struct Tally {
    int documents = 0, toFix = 0, fixes = 0, notes = 0, warnings = 0;
};

// broken is set here but never cleared, so the caller starts each document with false. A finding
// of none of the three kinds is printed and not counted.
void Report(const Path& path, const ke::Finding& f, Tally& tally, bool& broken) {
    WriteOut(ke::FormatFinding(Shown(path), f) + "\n");
    if (ke::MustFix(f.kind)) {
        ++tally.fixes;
        broken = true;
    } else if (ke::IsNote(f.kind)) {
        ++tally.notes;
    } else if (ke::IsWarning(f.kind)) {
        ++tally.warnings;
    }
}

// --fix on one UTF-8 document: the bytes that it holds afterwards, or the
// finding that says why it was left as it was.
bool Fix(const Options& o, const Path& path, std::string& bytes, ke::Finding& failure, ke::Finding& done) {
    failure = {ke::FindingKind::NotConverted, 1, 1, {}};
    // Asked before anything is written, so that a document that cannot be converted in place gets
    // no .bak either.
    if (const std::string why = WhyNotWritable(path); !why.empty()) {
        failure.message = why + "; nothing written, make it writable and run again";
        return false;
    }
    // Converted in memory first; a failure brings its own finding, which replaces the one prepared
    // above.
    ke::Conversion c = ke::ConvertUtf8ToCp1250(bytes);
    if (!c.ok) {
        failure = c.failure;
        return false;
    }
    std::string error;
    const Path file = ReplacedFile(path, error);
    if (file.empty()) {
        failure.message = error + "; nothing written";
        return false;
    }
    // Named after the path as given, not after the link's target: the .bak lies beside the link.
    const Path backup = path + FromUtf8(".bak");
    // bytes still holds the original here, and it must be on disk before the document is replaced.
    // A .bak already there is replaced too.
    if (o.backup && !ReplaceAtomically(backup, bytes, file, error)) {
        failure.message = "cannot keep the original: " + error + "; nothing written";
        return false;
    }
    if (!ReplaceAtomically(file, c.bytes, file, error)) {
        failure.message = error + "; the original is unchanged";
        return false;
    }
    done = {ke::FindingKind::Converted, 1, 1,
            "from UTF-8 to Windows-1250 with CR LF" +
                (file != path ? " in " + Shown(file) + ", where the symbolic link leads" : std::string()) +
                (o.backup ? "; the original is kept as " + Shown(backup) : std::string())};
    // Last, so that bytes changes only on success and the caller then checks what the file now
    // holds.
    bytes = std::move(c.bytes);
    return true;
}

int Run(const Options& o) {
    std::string error;
    if (!IsReadableFolder(o.folder, error)) {
        WriteErr("kecheck: cannot read the folder " + Shown(o.folder) + ": " + error + "\n");
        return 2;
    }
    Tally tally;
    for (std::string_view name : ke::kDocumentNames) {
        const Path path = Join(o.folder, name);
        bool broken = false;
        ++tally.documents;
        std::string bytes;
        unsigned long long size = 0;
        ReadStatus status;
        // A document too big for memory becomes a finding of its own, and the run goes on with the
        // next.
        try {
            status = ReadDocument(path, bytes, size, error);
        } catch (const std::bad_alloc&) {
            status = ReadStatus::Failed;
            error = "too large to read";
        }
        if (status != ReadStatus::Ok) {
            const char* why = status == ReadStatus::Missing ? "not found" : nullptr;
            Report(path, ke::CannotOpen(name, why ? why : "cannot be opened (" + error + ")"), tally, broken);
            // As a number, broken is 0 or 1, so a document counts once however many findings it
            // has.
            tally.toFix += broken;
            continue;
        }
        // Only a document read whole is converted; one past the ceiling is
        // told as too big, below, and left as it is.
        if (o.fix && bytes.size() <= ke::kMaxDocumentBytes && ke::IsUtf8Document(bytes)) {
            ke::Finding failure, done;
            if (Fix(o, path, bytes, failure, done)) {
                // The converted text differs in length from the UTF-8 one, and the check below
                // takes size along with bytes.
                size = bytes.size();
                Report(path, done, tally, broken);
            } else {
                Report(path, failure, tally, broken);
            }
        }
        // Runs after a failed conversion as well, on the unchanged bytes, so the reason for the
        // failure and the document's other findings are both shown.
        for (const ke::Finding& f : ke::CheckDocument(bytes, size)) Report(path, f, tally, broken);
        tally.toFix += broken;
    }

    // One document with three findings among four reads "1 of 4 documents to fix (3 findings)".
    std::string summary = tally.toFix == 0
                              ? "All " + std::to_string(tally.documents) + " documents are clean"
                              : std::to_string(tally.toFix) + " of " + std::to_string(tally.documents) +
                                    " documents to fix (" + std::to_string(tally.fixes) +
                                    (tally.fixes == 1 ? " finding" : " findings") + ")";
    // The words the localisers' guide quotes.
    if (tally.warnings)
        summary += ", " + std::to_string(tally.warnings) + (tally.warnings == 1 ? " warning" : " warnings") +
                   " (a sample's text left, which stops a release of the team's documents)";
    if (tally.notes) summary += ", " + std::to_string(tally.notes) + (tally.notes == 1 ? " note" : " notes");
    WriteOut(summary + ".\n");
    // Notes and warnings do not count here: a run with only those returns 0.
    return tally.toFix == 0 ? 0 : 1;
}

}  // namespace

// Arguments in UTF-8 for the options, and as the system gave them for paths.
int Main(const std::vector<std::string>& args, const std::vector<Path>& paths) {
    Options o;
    bool haveFolder = false, noBackup = false;
    // args and paths run in step: entry i of each is the same argument. They are taken from left
    // to right, so an unknown option before --help still returns 2.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            WriteOut(kUsage);
            return 0;
        }
        if (a == "--fix") {
            o.fix = true;
        } else if (a == "--no-backup") {
            // Only remembered here and judged after the loop, so that --no-backup may come before
            // --fix.
            noBackup = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            WriteErr("kecheck: unknown option " + a + "\n" + std::string(kUsage));
            return 2;
        } else if (haveFolder) {
            WriteErr("kecheck: one folder only\n" + std::string(kUsage));
            return 2;
        } else {
            o.folder = paths[i];
            haveFolder = true;
        }
    }
    if (noBackup && !o.fix) {
        WriteErr("kecheck: --no-backup goes with --fix\n" + std::string(kUsage));
        return 2;
    }
    o.backup = !noBackup;
    if (!haveFolder) o.folder = FromUtf8("ke_info");
    return Run(o);
}

}  // namespace kecheck

#ifdef _WIN32
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    std::vector<kecheck::Path> paths;
    for (int i = 1; i < argc; ++i) {
        // The path keeps the system's UTF-16 and the option text is made from it, so a name that
        // UTF-8 cannot carry exactly still opens.
        paths.emplace_back(argv[i]);
        args.push_back(kecheck::Shown(paths.back()));
    }
    return kecheck::Main(args, paths);
}
#else
int main(int argc, char** argv) {
    // Here a path is a plain byte string, so one list serves as both.
    std::vector<std::string> args(argv + 1, argv + argc);
    return kecheck::Main(args, args);
}
#endif
