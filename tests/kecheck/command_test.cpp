// The kecheck command on small folders: what it prints, its exit code, and
// what --fix leaves on the disk.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/documents.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct Result {
    int exit = -1;
    std::string output;  // stdout and stderr
    std::vector<std::string> lines;
};

// A shipped sample as a team fills it in: its name placeholders ("[Lektor
// neve]") given a name and its links a real domain, so that it warns of
// nothing.
std::string FilledIn(std::string text) {
    for (size_t at; (at = text.find(" neve]")) != std::string::npos;) {
        const size_t open = text.rfind('[', at);
        text.replace(open, at + 6 - open, "Kiss Anna");
    }
    for (size_t at; (at = text.find(".example.org")) != std::string::npos;) text.replace(at, 12, ".hu");
    return text;
}

// A fresh folder for the running test, holding ke_info with the four shipped
// documents, filled in.
fs::path Workspace() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const fs::path dir = fs::path(KECHECK_WORK) / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "ke_info");
    for (std::string_view doc : ke::kDocumentNames)
        Write(dir / "ke_info" / doc, FilledIn(Read(fs::path(KE_SOURCE_DIR) / "ke_info" / doc)));
    return dir;
}

// What bounds a run's memory to about 256 MB, as a prefix: the address
// space, or under AddressSanitizer, whose shadow memory alone is larger than
// any such limit, its own bounds on one allocation and on the pages in use.
// kecheck is built as these tests are.
#if defined(__SANITIZE_ADDRESS__)
const char kMemoryLimit[] =
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=256:hard_rss_limit_mb=256:"
    "allocator_may_return_null=0 && export ASAN_OPTIONS && ";
#else
const char kMemoryLimit[] = "ulimit -v 262144 && ";
#endif

// As prefix says (another user, a memory limit); a kecheck that hangs is
// ended, and fails the test by its exit code.
Result Kecheck(const fs::path& cwd, const std::string& args, const std::string& prefix = "") {
    Result r;
    const std::string command =
        "cd '" + cwd.string() + "' && " + prefix + " timeout 60 '" KECHECK "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

std::set<std::string> Files(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

const std::set<std::string> kFour(ke::kDocumentNames.begin(), ke::kDocumentNames.end());

// --- one fixture for each finding

struct FindingCase {
    const char* name;
    const char* document;
    std::string bytes;                  // empty: the document is removed
    std::vector<std::string> expected;  // "line:column: severity: what" of each finding, in order
    int exit;
    const char* detail = "";            // a piece of the first finding's text
};

std::string Utf16Le(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

void PrintTo(const FindingCase& c, std::ostream* os) { *os << c.name; }

class Findings : public ::testing::TestWithParam<FindingCase> {};

TEST_P(Findings, NamedWithLineAndColumn) {
    const FindingCase& c = GetParam();
    const fs::path dir = Workspace();
    const fs::path doc = dir / "ke_info" / c.document;
    fs::remove(doc);
    if (c.bytes == "<folder>") {
        fs::create_directory(doc);
    } else if (c.bytes == "<fifo>") {
        ASSERT_EQ(mkfifo(doc.c_str(), 0644), 0);
    } else if (c.bytes == "<device>") {
        fs::create_symlink("/dev/zero", doc);
    } else if (c.bytes == "<socket>") {
        // Bound by a name relative to its folder: a socket's path is short.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", c.document);
        const fs::path back = fs::current_path();
        fs::current_path(doc.parent_path());
        const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        fs::current_path(back);
        close(fd);
        ASSERT_EQ(bound, 0);
    } else if (!c.bytes.empty()) {
        Write(doc, c.bytes);
    }

    const auto start = std::chrono::steady_clock::now();
    const Result r = Kecheck(dir, "");
    if (c.bytes[0] == '<')
        std::printf("kecheck with a %s for a document: %.2f s\n", c.bytes.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(r.exit, c.exit) << r.output;
    ASSERT_EQ(r.lines.size(), c.expected.size() + 1) << r.output;
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(r.lines[i].rfind(std::string("ke_info/") + c.document + ":" + c.expected[i] + ": ", 0), 0u)
            << r.lines[i];
    if (*c.detail) {
        EXPECT_NE(r.lines[0].find(c.detail), std::string::npos) << r.lines[0];
    }
    // Notes are counted in the summary, and never make a document one to fix.
    size_t notes = 0;
    for (const std::string& e : c.expected) notes += e.find(": note: ") != std::string::npos;
    if (notes > 0) {
        EXPECT_NE(r.lines.back().find(", " + std::to_string(notes) + (notes == 1 ? " note." : " notes.")),
                  std::string::npos)
            << r.lines.back();
    }
}

std::string LongParagraph() { return "Short.\r\n" + std::string(40000, 'a') + "\r\nEnd.\r\n"; }

std::string ShortLines(size_t bytes) {
    std::string s;
    while (s.size() + 32 <= bytes) s += std::string(30, 'x') + "\r\n";
    return s + std::string(bytes - s.size(), 'y');
}

INSTANTIATE_TEST_SUITE_P(
    Table, Findings,
    ::testing::Values(
        FindingCase{"clean", "linkek.keh", FilledIn(Read(fs::path(KE_SOURCE_DIR) / "ke_info/linkek.keh")), {}, 0},
        FindingCase{"missing", "linkek.keh", "", {"1:1: fix: missing"}, 1, "Cannot open file ...\\ke_info\\linkek.keh."},
        FindingCase{"folder_in_its_place", "keszitok.keh", "<folder>", {"1:1: fix: missing"}, 1, "cannot be opened"},
        // Told at once, never waited on.
        FindingCase{"fifo", "linkek.keh", "<fifo>", {"1:1: fix: missing"}, 1, "cannot be opened (not a file)"},
        FindingCase{"device", "linkek.keh", "<device>", {"1:1: fix: missing"}, 1, "cannot be opened (not a file)"},
        FindingCase{"socket", "linkek.keh", "<socket>", {"1:1: fix: missing"}, 1, "cannot be opened (not a file)"},
        // A sample's leftovers warn, and change no verdict.
        FindingCase{"placeholder", "keszitok.keh", "Lektor\r\n    [Lektor neve]\r\n", {"2:5: warning: placeholder"}, 0,
                    "\"[Lektor neve]\" is a sample's placeholder"},
        FindingCase{"example_link", "linkek.keh", "F\xF3rum: https://forum.example.org/kestrine, \xE9s\r\n",
                    {"1:8: warning: example link"}, 0, "\"https://forum.example.org/kestrine\" goes to a domain"},
        FindingCase{"placeholder_in_utf8", "jatekrol.keh", "J\xC3\xA1t\xC3\xA9k: [K\xC3\xA9sz\xC3\xADt\xC5\x91 neve]\n",
                    {"1:2: fix: wrong encoding", "1:8: warning: placeholder"}, 1,
                    ""},
        FindingCase{"utf8", "jatekrol.keh", "Els\xC5\x91 sor\nM\xC3\xA1sodik\n", {"1:4: fix: wrong encoding"}, 1,
                    "this first \"\xC5\x91\" as \"\xC4\xB9\xE2\x80\x98\""},
        FindingCase{"utf8_bom", "jatekrol.keh", "\xEF\xBB\xBFJ\xC3\xA1t\xC3\xA9k\r\n",
                    {"1:1: fix: wrong encoding", "1:2: fix: wrong encoding"}, 1, "\"\xC4\x8F\xC2\xBB\xC5\xBC\""},
        FindingCase{"utf16_bom", "keszitok.keh", Utf16Le(u"\uFEFFK\u00E9sz\u00EDt\u0151k\r\n"),
                    {"1:1: fix: wrong encoding"}, 1, "show only \"\xCB\x99\xC5\xA3K\""},
        FindingCase{"utf16_no_bom", "keszitok.keh", Utf16Le(u"K\u00E9sz\u00EDt\u0151k\r\nA csapat\r\n"),
                    {"1:1: fix: wrong encoding"}, 1, "show only \"K\" of its 40 bytes"},
        FindingCase{"undefined_byte", "hun_reszletek.keh", "ab\r\ncd\x98\r\n", {"2:3: fix: wrong encoding"}, 1,
                    "byte 0x98"},
        FindingCase{"nul", "hun_reszletek.keh", std::string("abc\r\nde\0fgh", 11), {"2:3: fix: hidden text"}, 1,
                    "3 bytes after it"},
        FindingCase{"too_long", "jatekrol.keh", LongParagraph(), {"2:1: fix: too much to wrap"}, 1,
                    "40,000 characters"},
        FindingCase{"too_big", "jatekrol.keh", ShortLines(ke::kMaxDocumentBytes + 1), {"1:1: fix: too big"}, 1,
                    "16,777,217 bytes"},
        FindingCase{"mixed_breaks_note", "linkek.keh", "a\r\nb\nc\r\n", {"2:2: note: mixed line breaks"}, 0,
                    "2 CR LF, 1 LF"},
        FindingCase{"slow_to_wrap_note", "hun_reszletek.keh", "Short.\r\n" + std::string(20000, 'a') + "\r\n",
                    {"2:1: note: slow to wrap"}, 0, "paragraph of 20,000 characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// The limits are the viewer's own: at them, nothing is found.
TEST(Limits, DocumentsAtTheCeilingsAreClean) {
    const fs::path dir = Workspace();
    Write(dir / "ke_info/jatekrol.keh", ShortLines(ke::kMaxDocumentBytes));
    const Result r = Kecheck(dir, "");
    EXPECT_EQ(r.exit, 0) << r.output;
}

// A document of several GB is refused by its size alone, as the viewer
// refuses it: told once, with the file's real size, and nothing read past the
// ceiling (the sparse file costs no disk): within about 256 MB, a run that
// read it whole would fail. --fix leaves it as it is.
TEST(Limits, HugeDocumentIsTooBigAndNothingElse) {
    const fs::path dir = Workspace();
    const fs::path doc = dir / "ke_info/jatekrol.keh";
    Write(doc, "J\xC3\xA1t\xC3\xA9k\r\n");
    fs::resize_file(doc, 3ull << 30);
    for (const char* args : {"", "--fix"}) {
        const auto start = std::chrono::steady_clock::now();
        const Result r = Kecheck(dir, args, kMemoryLimit);
        std::printf("kecheck %s on a 3 GiB document: %.2f s\n", args,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(r.exit, 1) << r.output;
        ASSERT_EQ(r.lines.size(), 2u) << r.output;
        EXPECT_EQ(r.lines[0],
                  "ke_info/jatekrol.keh:1:1: fix: too big: 3,221,225,472 bytes, more than the viewer's 16,777,216: it "
                  "would refuse the document (\"Text exceeds memo capacity.\") and keep showing the previous one");
        EXPECT_EQ(fs::file_size(doc), 3ull << 30);
        EXPECT_EQ(Files(dir / "ke_info"), kFour);
    }
    fs::remove(doc);
}

// The folder the Wine test runs too: every line as the localiser reads it.
TEST(BrokenFolder, ReportsEveryFinding) {
    const fs::path dir = Workspace();
    fs::remove_all(dir / "ke_info");
    fs::copy(fs::path(KE_SOURCE_DIR) / "tests/kecheck/broken", dir / "broken");
    const Result r = Kecheck(dir, "broken");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.output,
              "broken/jatekrol.keh:1:1: fix: wrong encoding: UTF-8 byte-order mark: the viewer would show "
              "\"\xC4\x8F\xC2\xBB\xC5\xBC\" at the start; save it as Windows-1250 or run kecheck --fix\n"
              "broken/jatekrol.keh:1:4: fix: wrong encoding: UTF-8 text: the viewer would show each of its 3 "
              "non-ASCII characters as two or more, this first \"\xC3\xA1\" as \"\xC4\x82\xCB\x87\"; save it as "
              "Windows-1250 or run kecheck --fix\n"
              "broken/hun_reszletek.keh:3:8: fix: wrong encoding: byte 0x81 is undefined in Windows-1250: the "
              "viewer would show an invisible control character (U+0081) there\n"
              "broken/hun_reszletek.keh:3:13: note: mixed line breaks: 3 CR LF, 1 LF, the first LF after CR LF "
              "here; the viewer shows each as a line break, nothing to fix\n"
              "broken/hun_reszletek.keh:4:6: fix: hidden text: NUL byte: the viewer shows nothing from here on, "
              "14 bytes after it never shown\n"
              "broken/keszitok.keh:1:1: fix: wrong encoding: UTF-16 text (little-endian): the viewer would show "
              "only \"\xCB\x99\xC5\xA3K\" of its 42 bytes; save it as Windows-1250\n"
              "broken/linkek.keh:1:1: fix: missing: not found: the viewer would report \"Cannot open file "
              "...\\ke_info\\linkek.keh.\"\n"
              "4 of 4 documents to fix (6 findings), 1 note.\n");
}

struct UsageCase {
    const char* name;
    const char* args;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ExitsWithTwo) {
    const fs::path dir = Workspace();
    fs::create_directory(dir / "other");
    Write(dir / "a_file", "x");
    const Result r = Kecheck(dir, GetParam().args);
    EXPECT_EQ(r.exit, 2) << r.output;
    EXPECT_EQ(r.output.rfind("kecheck: ", 0), 0u) << r.output;
    EXPECT_EQ(Files(dir / "ke_info"), kFour);
}

INSTANTIATE_TEST_SUITE_P(Table, Usage,
                         ::testing::Values(UsageCase{"unknown_option", "--fox"},
                                           UsageCase{"two_folders", "ke_info other"},
                                           UsageCase{"no_backup_alone", "--no-backup"},
                                           UsageCase{"missing_folder", "nowhere"},
                                           UsageCase{"file_for_folder", "a_file"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- --fix

const std::string kUtf8 = "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91\nt\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p\n";
const std::string kCp1250 = "\xC1rv\xEDzt\xFBr\xF5\r\nt\xFCk\xF6rf\xFAr\xF3g\xE9p\r\n";

struct FixCase {
    const char* name;
    std::string bytes;
    const char* args;
    bool backup;
};

void PrintTo(const FixCase& c, std::ostream* os) { *os << c.name; }

class Fix : public ::testing::TestWithParam<FixCase> {};

TEST_P(Fix, ConvertsUtf8ToWindows1250WithCrLf) {
    const FixCase& c = GetParam();
    const fs::path dir = Workspace();
    Write(dir / "ke_info/jatekrol.keh", c.bytes);
    const Result r = Kecheck(dir, c.args);
    EXPECT_EQ(r.exit, 0) << r.output;
    EXPECT_EQ(r.lines.at(0).rfind("ke_info/jatekrol.keh:1:1: fixed: converted: from UTF-8 to Windows-1250", 0), 0u)
        << r.output;
    EXPECT_EQ(Read(dir / "ke_info/jatekrol.keh"), kCp1250);
    std::set<std::string> expected = kFour;
    if (c.backup) {
        expected.insert("jatekrol.keh.bak");
        EXPECT_EQ(Read(dir / "ke_info/jatekrol.keh.bak"), c.bytes);
    }
    EXPECT_EQ(Files(dir / "ke_info"), expected);
    // Converted, it is clean: a second run finds nothing and writes nothing.
    EXPECT_EQ(Kecheck(dir, c.args).exit, 0);
    EXPECT_EQ(Read(dir / "ke_info/jatekrol.keh"), kCp1250);
}

INSTANTIATE_TEST_SUITE_P(Table, Fix,
                         ::testing::Values(FixCase{"utf8", kUtf8, "--fix", true},
                                           FixCase{"utf8_bom", "\xEF\xBB\xBF" + kUtf8, "--fix", true},
                                           FixCase{"no_backup", kUtf8, "--fix --no-backup ke_info", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::string bytes;
    bool readOnly;
    const char* expected;  // the start of the finding
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, LeavesTheOriginalAlone) {
    const RefusalCase& c = GetParam();
    const fs::path dir = Workspace();
    const fs::path doc = dir / "ke_info/jatekrol.keh";
    Write(doc, c.bytes);
    if (c.readOnly) fs::permissions(doc, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Result r = Kecheck(dir, "--fix");
    EXPECT_EQ(r.exit, 1) << r.output;
    EXPECT_EQ(r.lines.at(0).rfind(c.expected, 0), 0u) << r.output;
    EXPECT_EQ(Read(doc), c.bytes);
    EXPECT_EQ(Files(dir / "ke_info"), kFour);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    ::testing::Values(
        RefusalCase{"outside_the_code_page", "j\xC3\xB3\nk\xC3\xB5 \xC3\xA9s\n", false,
                    "ke_info/jatekrol.keh:2:2: fix: not converted: \"\xC3\xB5\" (U+00F5 LATIN SMALL LETTER O WITH "
                    "TILDE), perhaps meant as \"\xC5\x91\", is not in Windows-1250; nothing written"},
        RefusalCase{"invalid_after_bom", "\xEF\xBB\xBF" "ab\xE1 c\n", false,
                    "ke_info/jatekrol.keh:1:3: fix: not converted: byte 0xE1 is not valid UTF-8; nothing written"},
        RefusalCase{"read_only", kUtf8, true,
                    "ke_info/jatekrol.keh:1:1: fix: not converted: the file is read-only; nothing written"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FixClean, LeavesCleanDocumentsUntouched) {
    const fs::path dir = Workspace();
    Write(dir / "ke_info/jatekrol.keh", kUtf8);
    const auto old = fs::last_write_time(dir / "ke_info/linkek.keh") - std::chrono::hours(24 * 365 * 10);
    for (const std::string& name : kFour) fs::last_write_time(dir / "ke_info" / name, old);

    const Result r = Kecheck(dir, "--fix");
    EXPECT_EQ(r.exit, 0) << r.output;
    for (const std::string& name : kFour) {
        if (name == "jatekrol.keh") continue;
        EXPECT_EQ(fs::last_write_time(dir / "ke_info" / name), old) << name;
        EXPECT_EQ(Read(dir / "ke_info" / name), FilledIn(Read(fs::path(KE_SOURCE_DIR) / "ke_info" / name))) << name;
    }
    EXPECT_NE(fs::last_write_time(dir / "ke_info/jatekrol.keh"), old);
}

// The shipped documents are samples: every name placeholder of the makers'
// document and every link of the links' document is told, with its line,
// and the folder still passes.
TEST(Samples, WarnOfWhatATeamMustReplace) {
    const fs::path dir = Workspace();
    for (std::string_view doc : ke::kDocumentNames)
        fs::copy_file(fs::path(KE_SOURCE_DIR) / "ke_info" / doc, dir / "ke_info" / doc,
                      fs::copy_options::overwrite_existing);
    const Result r = Kecheck(dir, "");
    EXPECT_EQ(r.exit, 0) << r.output;
    std::set<std::string> warned, expected;
    for (const std::string& line : r.lines)
        if (line.find(": warning: ") != std::string::npos) warned.insert(line.substr(0, line.find(':', line.find(':') + 1)));
    for (const char* doc : {"keszitok.keh", "linkek.keh"}) {
        std::istringstream in(Read(fs::path(KE_SOURCE_DIR) / "ke_info" / doc));
        size_t n = 0;
        for (std::string line; std::getline(in, line);)
            if (++n, line.find(" neve]") != std::string::npos || line.find("example.org") != std::string::npos)
                expected.insert("ke_info/" + std::string(doc) + ":" + std::to_string(n));
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(warned, expected) << r.output;
    EXPECT_NE(r.lines.back().find(std::to_string(expected.size()) +
                                  " warnings (a sample's text left, which stops a release of the team's documents)"),
              std::string::npos)
        << r.lines.back();
    // The localisers' guide explains the summary in the words it prints.
    EXPECT_NE(Read(fs::path(KE_SOURCE_DIR) / "docs/FORDITOKNAK.md").find("\n" + r.lines.back() + "\n"), std::string::npos)
        << "docs/FORDITOKNAK.md does not quote kecheck's summary on the samples: " << r.lines.back();
}

// --- --fix and the owners of a team's shared folder. Other users are
// numbers only (setpriv needs no account): the document's owner, the runner,
// and the group they share.
constexpr uid_t kOwner = 2401, kRunner = 2402;
constexpr gid_t kTeam = 2400;

struct Stat {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

Stat StatOf(const fs::path& p) {
    struct stat st = {};
    lstat(p.c_str(), &st);
    return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

void Own(const fs::path& p, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(lchown(p.c_str(), uid, gid), 0) << p;
    ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;
}

// Only root can hand files to other users and run as them.
#define NEEDS_ROOT()                                                                  \
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make the files of other users"; \
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv"

std::string AsRunner(bool inTeam) {
    return "setpriv --reuid=" + std::to_string(kRunner) + " --regid=" + std::to_string(kRunner) +
           (inTeam ? " --groups=" + std::to_string(kTeam) : std::string(" --clear-groups")) + " --inh-caps=-all";
}

// A team member's 0664 document, fixed by another member: the new document
// and its .bak keep the mode and the group; the owner is the runner's, as
// only root may give a file away. Root keeps the owner too.
TEST(FixOwners, KeepsModeAndGroup) {
    NEEDS_ROOT();
    for (const bool asRoot : {false, true}) {
        SCOPED_TRACE(asRoot ? "as root" : "as a member of the group");
        const fs::path dir = Workspace();
        const fs::path doc = dir / "ke_info/jatekrol.keh";
        Write(doc, kUtf8);
        Own(dir / "ke_info", kOwner, kTeam, 02775);
        Own(doc, kOwner, kTeam, 0664);
        const Result r = Kecheck(dir, "--fix", asRoot ? "" : AsRunner(true));
        EXPECT_EQ(r.exit, 0) << r.output;
        EXPECT_EQ(Read(doc), kCp1250);
        EXPECT_EQ(Read(dir / "ke_info/jatekrol.keh.bak"), kUtf8);
        for (const char* name : {"jatekrol.keh", "jatekrol.keh.bak"}) {
            const Stat st = StatOf(dir / "ke_info" / name);
            EXPECT_EQ(st.mode, 0664u) << name;
            EXPECT_EQ(st.gid, kTeam) << name;
            EXPECT_EQ(st.uid, asRoot ? kOwner : kRunner) << name;
        }
        std::set<std::string> expected = kFour;
        expected.insert("jatekrol.keh.bak");
        EXPECT_EQ(Files(dir / "ke_info"), expected);
    }
}

// Another user's document that the runner may not write is left alone, as
// a read-only one is, though the runner may write the folder; so is one
// whose group a runner outside it could not keep.
TEST(FixOwners, LeavesOthersDocumentsAlone) {
    NEEDS_ROOT();
    struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool inTeam;
        const char* expected;
    } cases[] = {
        {"another user's 0644", kOwner, 0644, true, "the file belongs to another user and is not writable for you"},
        {"read-only", kRunner, 0444, true, "the file is read-only"},
        {"a group the runner is not in", kRunner, 0664, false, "cannot keep the original: cannot give"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = Workspace();
        const fs::path doc = dir / "ke_info/jatekrol.keh";
        Write(doc, kUtf8);
        Own(dir / "ke_info", kRunner, kRunner, 0777);
        Own(doc, c.owner, kTeam, c.mode);
        const Result r = Kecheck(dir, "--fix", AsRunner(c.inTeam));
        EXPECT_EQ(r.exit, 1) << r.output;
        EXPECT_EQ(r.lines.at(0).rfind(std::string("ke_info/jatekrol.keh:1:1: fix: not converted: ") + c.expected, 0), 0u)
            << r.output;
        EXPECT_EQ(Read(doc), kUtf8);
        const Stat st = StatOf(doc);
        EXPECT_EQ(st.mode, c.mode);
        EXPECT_EQ(st.uid, c.owner);
        EXPECT_EQ(Files(dir / "ke_info"), kFour);
    }
}

// A document that is a symbolic link: the file it leads to is converted in
// place of the old, with its mode; the link stays, and the .bak lies beside
// the link.
TEST(FixLink, WritesThroughTheLink) {
    const fs::path dir = Workspace();
    fs::create_directories(dir / "team");
    const fs::path target = dir / "team/jatekrol.keh", doc = dir / "ke_info/jatekrol.keh";
    Write(target, kUtf8);
    chmod(target.c_str(), 0664);
    fs::remove(doc);
    fs::create_symlink("../team/jatekrol.keh", doc);
    const Result r = Kecheck(dir, "--fix");
    EXPECT_EQ(r.exit, 0) << r.output;
    EXPECT_NE(r.lines.at(0).find("where the symbolic link leads"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_symlink(doc));
    EXPECT_EQ(fs::read_symlink(doc), "../team/jatekrol.keh");
    EXPECT_EQ(Read(target), kCp1250);
    EXPECT_EQ(StatOf(target).mode, 0664u);
    EXPECT_EQ(Read(dir / "ke_info/jatekrol.keh.bak"), kUtf8);
    EXPECT_FALSE(fs::is_symlink(dir / "ke_info/jatekrol.keh.bak"));
    EXPECT_EQ(Files(dir / "team"), std::set<std::string>{"jatekrol.keh"});
}

}  // namespace
