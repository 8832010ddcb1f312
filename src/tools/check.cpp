/*
 * Tells what the viewer would make of a document's bytes, as a list of findings with their places,
 * and converts UTF-8 to Windows-1250. CheckDocument takes the viewer's own ruling from ShownText
 * first, then settles the encoding, since the way columns count and which checks run depend on it.
 * A document that is too big or looks like UTF-16 ends the check early; any other goes through the
 * byte, layout, line break and sample checks, which append to one vector that is sorted by place
 * at the end. Byte offsets become line and column through one Lines object built over the whole
 * document. The conversion is a path of its own that shares the UTF-8 decoder and Lines with the
 * checks.
 */
#include "check.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>

#include "core/document.h"
#include "core/text.h"

namespace ke {

namespace {

// It is compared with substr(0, 3), which is cut short on a smaller text, so a document of fewer
// than three bytes compares unequal and an empty one does not throw.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kCapacity = "(\"Text exceeds memo capacity.\")";
// More of one kind in one document is told as a count.
constexpr size_t kMaxUndefinedShown = 10;
constexpr size_t kMaxParagraphsShown = 3;

// Expects a code point up to U+10FFFF that is no surrogate: callers pass what Utf8At accepted or a
// character decoded from Windows-1250. U+0151 takes the two-byte branch: 0x151 >> 6 is 5, giving
// 0xC5, and the low six bits 0x11 give 0x91.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The two top bits of a continuation byte are 10, so this holds for 0x80 to 0xBF.
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at i, or 0; its code point in cp.
size_t Utf8At(std::string_view s, size_t i, char32_t& cp) {
    // Reads without a bounds check: i must be below s.size() on entry, and later bytes may be read
    // only after the length test further down.
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char b = at(0);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t n;
    // The range narrows for the second byte alone; the third and fourth may be any continuation
    // byte.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only spell characters below 0x80 in a longer
    // form than needed.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;  // overlong
        if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;  // overlong
        if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    // The length test has to stand first: it keeps at(1) from reading past the end when a sequence
    // is cut off there.
    if (i + n > s.size() || at(1) < lo || at(1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (!IsContinuation(at(k))) return 0;
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For C5 91 that is 5, then 5 << 6 | 0x11 makes 0x151.
    cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (at(k) & 0x3F);
    return n;
}

// firstMulti means something only when multibyte is above 0, and firstInvalid only when valid is
// false; otherwise both stay 0, which is also a real offset.
struct Utf8Scan {
    bool valid = true;
    size_t multibyte = 0;     // characters of two bytes or more
    size_t firstMulti = 0;    // offset of the first of them
    size_t firstInvalid = 0;  // offset of the first invalid byte
};

// Stops at the first invalid byte, so multibyte then counts only what came before it. Plain ASCII
// comes back valid with multibyte 0, which is why callers ask for both before they call a text
// UTF-8.
Utf8Scan ScanUtf8(std::string_view s, size_t from) {
    Utf8Scan scan;
    for (size_t i = from; i < s.size();) {
        char32_t cp;
        const size_t n = Utf8At(s, i, cp);
        if (n == 0) {
            scan.valid = false;
            scan.firstInvalid = i;
            return scan;
        }
        // The counter is raised in the test itself, so the offset is stored for the first such
        // character and left alone afterwards.
        if (n > 1 && scan.multibyte++ == 0) scan.firstMulti = i;
        i += n;
    }
    return scan;
}

// Line and column of a byte offset. Every CR LF, lone CR and lone LF ends a
// line, as in the viewer. In a UTF-8 document columns count characters, and
// a byte-order mark takes no column.
class Lines {
public:
    // Keeps a view and not a copy: the text must outlive this object.
    Lines(std::string_view text, bool utf8) : text_(text), utf8_(utf8) {
        // starts_ holds the offset at which each line begins and is never empty, which At relies
        // on.
        starts_.push_back(utf8 && text.substr(0, 3) == kBom ? 3 : 0);
        for (size_t i = 0; i < text.size(); ++i) {
            // Steps onto the LF of a CR LF so that the pair adds one start: "a\r\nb" gives starts
            // 0 and 3.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (text[i] == '\r' || text[i] == '\n') starts_.push_back(i + 1);
        }
    }

    Finding At(FindingKind kind, size_t offset, std::string message) const {
        const size_t line = std::upper_bound(starts_.begin() + 1, starts_.end(), offset) - starts_.begin();
        size_t column = 1;
        // Steps from the line's start, adding one for each byte, or in UTF-8 for each byte that
        // begins a character: after one two-byte character at the start of a line the column is 2.
        // An offset before the line's start leaves it at 1.
        for (size_t i = starts_[line - 1]; i < offset && i < text_.size(); ++i)
            if (!utf8_ || !IsContinuation(static_cast<unsigned char>(text_[i]))) ++column;
        return {kind, line, column, std::move(message)};
    }

private:
    std::string_view text_;
    bool utf8_;
    std::vector<size_t> starts_;
};

// 16777216 as "16,777,216".
std::string Group(unsigned long long n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits still to come are a multiple of three; the test on i keeps
        // one from leading "123".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Zero takes the plural form.
std::string Plural(unsigned long long n, std::string_view one, std::string_view many) {
    return Group(n) + " " + std::string(n == 1 ? one : many);
}

std::string Hex(unsigned value, int digits) {
    char buf[16];
    // The width is a minimum: a code point above U+FFFF comes out with five or six digits. Eight
    // digits are the most a 32-bit value needs, so the buffer holds them.
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

std::string CodePoint(char32_t c) { return "U+" + Hex(static_cast<unsigned>(c), 4); }

// What the viewer puts on screen, quoted; control characters, which it shows
// as nothing or as a box, by their code point.
std::string Shown(std::u16string_view text) {
    std::string out = "\"";
    for (char16_t c : text) {
        // The range from 0x7F takes in the C1 controls, to which the bytes undefined in
        // Windows-1250 decode: byte 0x81 is written as <U+0081>.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += '<';
            out += CodePoint(c);
            out += '>';
        } else {
            AppendUtf8(out, c);
        }
    }
    return out + "\"";
}

// Decodes as Windows-1250 whatever the bytes were meant to be, which is how the report shows a
// garbled character: the UTF-8 bytes C5 91 come out as U+0139 and U+2018.
std::string Shown(std::string_view bytes) { return Shown(DecodeCp1250(bytes)); }

std::string Utf8Of(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
}

// bigEndian is written only when the result is true. A byte-order mark decides at once; without
// one the places of the zero bytes in the first 4096 bytes do.
bool LooksUtf16(std::string_view s, bool& bigEndian) {
    if (s.size() >= 2 && (s.substr(0, 2) == "\xFF\xFE" || s.substr(0, 2) == "\xFE\xFF")) {
        bigEndian = s[0] == '\xFE';
        return true;
    }
    // Most characters of a Latin text have a zero high byte; a document
    // padded with NULs has them at both places, and is not UTF-16.
    const size_t pairs = std::min<size_t>(s.size(), 4096) / 2;
    // Under four bytes there is too little to count, and with no pairs at all both comparisons
    // below would hold as 0 >= 0 on their first half.
    if (pairs < 2) return false;
    size_t evenZeros = 0, oddZeros = 0;
    for (size_t i = 0; i < pairs; ++i) {
        evenZeros += s[2 * i] == '\0';
        oddZeros += s[2 * i + 1] == '\0';
    }
    // Little-endian text has its high bytes at the odd places: 41 00 62 00 has two pairs, two odd
    // zeros and no even one, so it passes. The limit of a quarter on the other side is what turns
    // away a run of NULs.
    if (oddZeros * 2 >= pairs && evenZeros * 4 < pairs) {
        bigEndian = false;
        return true;
    }
    if (evenZeros * 2 >= pairs && oddZeros * 4 < pairs) {
        bigEndian = true;
        return true;
    }
    return false;
}

// The length is in bytes without the line break, and lines count from 1.
struct Paragraph {
    unsigned long long cost;
    size_t length, line;
};

// Each paragraph of a text with its line: CR LF, a lone CR and a lone LF end
// one, as in the viewer.
template <class F>
void ForEachParagraph(std::string_view text, F f) {
    size_t start = 0, line = 1;
    // The end of the text closes a paragraph just as a break does, so an empty text yields one of
    // length 0 and a text that ends in a break yields an empty last one. LayoutCost splits the
    // same way, and the two must stay in step for the places told here to explain its sum.
    for (size_t i = 0;; ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        f(Paragraph{ParagraphCost(i - start), i - start, line});
        if (i == text.size()) return;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
        ++line;
    }
}

Finding TooBig(unsigned long long size) {
    return {FindingKind::TooBig, 1, 1,
            Plural(size, "byte", "bytes") + ", more than the viewer's " + Group(kMaxDocumentBytes) +
                ": it would refuse the document " + std::string(kCapacity) + " and keep showing the previous one"};
}

// What the viewer's own rule makes of the bytes decides; the paragraphs only
// say where.
void CheckLayout(std::string_view bytes, const DocumentText& shown, std::vector<Finding>& out) {
    // Text behind the first NUL is never laid out, so it must not be blamed for the cost either.
    const std::string_view visible = VisiblePart(bytes);

    if (shown.refusal == Refusal::None) {
        // At most five of them fit in the budget, so each is told.
        ForEachParagraph(visible, [&](const Paragraph& p) {
            // The edge lies between 13,375 characters, which cost 13,375 * 209 = 2,795,375, and
            // 13,376, which cost 13,376 * 210 = 2,808,960; the threshold is 2,796,202.
            if (p.cost > kSlowLayoutCost)
                out.push_back({FindingKind::SlowToWrap, p.line, 1,
                               "paragraph of " + Plural(p.length, "character", "characters") +
                                   ": under Wine the viewer may take seconds to wrap it; it is shown, "
                                   "but line breaks in it would open it sooner"});
        });
        return;
    }

    // The costliest paragraphs, costliest first, the earlier first among equals.
    std::vector<Paragraph> worst;
    // Counted over all paragraphs, short ones too, for the message used when no long paragraph is
    // to blame.
    size_t lines = 0;
    ForEachParagraph(visible, [&](const Paragraph& p) {
        ++lines;
        // A paragraph that fits one row is no use to split, so it is never named. A document of
        // 16,777,216 lone LFs is within the size limit but costs 16,777,217, and then worst stays
        // empty.
        if (p.length <= kRowChars) return;
        // The strict comparison puts a paragraph after its equals, so the earlier one stays ahead.
        auto at = std::find_if(worst.begin(), worst.end(), [&](const Paragraph& w) { return w.cost < p.cost; });
        if (at - worst.begin() >= static_cast<std::ptrdiff_t>(kMaxParagraphsShown)) return;
        worst.insert(at, p);
        // At most one entry is over the cap after an insertion, so the vector never grows with the
        // document.
        if (worst.size() > kMaxParagraphsShown) worst.pop_back();
    });
    const std::string refused = ", so it would refuse the document " + std::string(kCapacity) +
                                " and keep showing the previous one";
    if (worst.empty()) {
        out.push_back({FindingKind::TooMuchToWrap, 1, 1,
                       Plural(lines, "line", "lines") + ": laying them out would cost the viewer " +
                           Group(shown.layoutCost) + ", more than its " + Group(kMaxLayoutCost) + refused});
        return;
    }
    for (size_t i = 0; i < worst.size(); ++i) {
        std::string message = "paragraph of " + Plural(worst[i].length, "character", "characters");
        // ParagraphCost rises with the length, so the costliest paragraph is also the longest. The
        // total is the whole document's and is told once, with the first.
        if (i == 0)
            message += ", the longest: wrapping the document would cost the viewer " + Group(shown.layoutCost) +
                       ", more than its " + Group(kMaxLayoutCost) + refused +
                       "; split long paragraphs with line breaks";
        else
            message += ", the next longest";
        out.push_back({FindingKind::TooMuchToWrap, worst[i].line, 1, std::move(message)});
    }
}

// Adds at most one finding, at the first break that differs from the document's first one. For
// "a\nb\r\nc" that is offset 3, with the tally "1 CR LF, 1 LF".
void CheckBreaks(std::string_view s, const Lines& lines, std::vector<Finding>& out) {
    // CR LF, LF, CR
    size_t count[3] = {0, 0, 0}, firstOther = 0;
    int firstKind = -1, otherKind = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        int kind;
        // The pair has to be tested before the single characters, or each CR LF would count as a
        // CR and an LF.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') kind = 0;
        else if (s[i] == '\n') kind = 1;
        else if (s[i] == '\r') kind = 2;
        else continue;
        ++count[kind];
        if (firstKind < 0) firstKind = kind;
        if (kind != firstKind && otherKind < 0) {
            otherKind = kind;
            firstOther = i;
        }
        // Passes over the LF of the pair just counted.
        if (kind == 0) ++i;
    }
    if (otherKind < 0) return;
    static constexpr const char* kNames[3] = {"CR LF", "LF", "CR"};
    std::string tally;
    for (int k = 0; k < 3; ++k)
        if (count[k]) tally += (tally.empty() ? "" : ", ") + Group(count[k]) + " " + kNames[k];
    out.push_back(lines.At(FindingKind::MixedBreaks, firstOther,
                           tally + ", the first " + kNames[otherKind] + " after " + kNames[firstKind] +
                               " here; the viewer shows each as a line break, nothing to fix"));
}

// Words that end a sample's bracketed placeholder ("[Lektor neve]": the
// proofreader's name; "[... címe]": its address), in Windows-1250 and UTF-8.
constexpr std::string_view kPlaceholderWords[] = {"neve", "c\xEDme", "c\xC3\xADme"};
// A placeholder is short and on one line.
constexpr size_t kMaxPlaceholder = 80;
// The second-level domains kept for examples, and the top-level one.
constexpr std::string_view kExampleDomains[] = {"example.com", "example.net", "example.org"};
constexpr std::string_view kExampleTld = "example";

// Changes ASCII letters alone, whatever the locale, so bytes from 0x80 up pass through in either
// encoding.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The prefix must be given in lower case, as only s is lowered.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[i]) != prefix[i]) return false;
    return true;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Bytes from 0x80 up count as letters, so accented ones do in both Windows-1250 and UTF-8.
bool IsWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Takes the host by value because it lowers it and strips the closing dots, which a full stop
// after a bare host leaves there.
bool IsExampleHost(std::string host) {
    for (char& c : host) c = Lower(c);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host == kExampleTld || EndsWith(host, "." + std::string(kExampleTld))) return true;
    for (std::string_view d : kExampleDomains)
        if (host == d || EndsWith(host, "." + std::string(d))) return true;
    return false;
}

// What a sample document holds that a real one should not: its bracketed
// name placeholders and its links to example domains, each where it stands.
void CheckSamples(std::string_view visible, bool utf8, const Lines& lines, std::vector<Finding>& out) {
    // Report text is UTF-8, so pieces of a UTF-8 document are quoted as they stand and others are
    // decoded first.
    const auto shown = [&](std::string_view bytes) {
        return utf8 ? "\"" + std::string(bytes) + "\"" : Shown(bytes);
    };
    for (size_t i = 0; i < visible.size(); ++i) {
        if (visible[i] == '[') {
            // Another opening bracket ends the try as well: in "[a [Lektor neve]" the first
            // bracket is given up and the second, met later, matches. Going on from the next byte
            // also keeps links inside ordinary brackets in view.
            const size_t end = visible.find_first_of("[]\r\n", i + 1);
            if (end == std::string_view::npos || visible[end] != ']' || end - i - 1 > kMaxPlaceholder) continue;
            std::string_view inside = visible.substr(i + 1, end - i - 1);
            while (!inside.empty() && inside.back() == ' ') inside.remove_suffix(1);
            // Only the last word decides, "neve" in "[Lektor neve]"; without a space the whole
            // inside is that word.
            const size_t space = inside.rfind(' ');
            const std::string_view last = space == std::string_view::npos ? inside : inside.substr(space + 1);
            bool placeholder = false;
            // Equal sizes make the prefix test a full comparison that ignores ASCII case.
            for (std::string_view w : kPlaceholderWords)
                placeholder = placeholder || (last.size() == w.size() && StartsWithNoCase(last, w));
            if (!placeholder) continue;
            out.push_back(lines.At(FindingKind::Placeholder, i,
                                   shown(visible.substr(i, end - i + 1)) +
                                       " is a sample's placeholder: put the real text in before the release"));
            // Lands on the closing bracket; the loop's own step goes past it.
            i = end;
            continue;
        }
        // A link: a scheme, or "www." where a word begins.
        const std::string_view rest = visible.substr(i);
        size_t hostAt;
        if (StartsWithNoCase(rest, "http://")) hostAt = 7;
        else if (StartsWithNoCase(rest, "https://")) hostAt = 8;
        else if (StartsWithNoCase(rest, "www.") && (i == 0 || !IsWordByte(visible[i - 1]))) hostAt = 0;
        else continue;
        // The host stops at the first byte that is not a letter, digit, dot or hyphen, such as a
        // path's slash or a port's colon; the link then runs on to a space, quote or bracket.
        size_t end = hostAt;
        while (end < rest.size() && (IsWordByte(rest[end]) || rest[end] == '.' || rest[end] == '-')) ++end;
        const std::string host(rest.substr(hostAt, end - hostAt));
        while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end])) &&
               std::string_view("\"'<>()[]{}").find(rest[end]) == std::string_view::npos)
            ++end;
        std::string_view link = rest.substr(0, end);
        while (!link.empty() && std::string_view(".,;:!?").find(link.back()) != std::string_view::npos)
            link.remove_suffix(1);
        if (!host.empty() && IsExampleHost(host))
            out.push_back(lines.At(FindingKind::ExampleLink, i,
                                   shown(link) +
                                       " goes to a domain kept for examples: put the real address in before the "
                                       "release"));
        i += link.empty() ? 0 : link.size() - 1;
    }
}

}  // namespace

bool IsNote(FindingKind kind) { return kind == FindingKind::MixedBreaks || kind == FindingKind::SlowToWrap; }

bool IsWarning(FindingKind kind) { return kind == FindingKind::Placeholder || kind == FindingKind::ExampleLink; }

// Defined by exclusion, so a new kind must be fixed unless it is added to one of the groups named
// here.
bool MustFix(FindingKind kind) { return !IsNote(kind) && !IsWarning(kind) && kind != FindingKind::Converted; }

namespace {

// A switch, so that a new kind without its name fails the build.
const char* What(FindingKind kind) {
    switch (kind) {
        case FindingKind::Missing: return "missing";
        case FindingKind::Utf8:
        case FindingKind::ByteOrderMark:
        case FindingKind::Utf16:
        case FindingKind::Undefined: return "wrong encoding";
        case FindingKind::HiddenText: return "hidden text";
        case FindingKind::TooBig: return "too big";
        case FindingKind::TooMuchToWrap: return "too much to wrap";
        case FindingKind::MixedBreaks: return "mixed line breaks";
        case FindingKind::SlowToWrap: return "slow to wrap";
        case FindingKind::Placeholder: return "placeholder";
        case FindingKind::ExampleLink: return "example link";
        case FindingKind::NotConverted: return "not converted";
        case FindingKind::Converted: return "converted";
    }
    // Stands after the switch and not as a default label, because compilers that warn of an
    // unhandled enumerator stop doing so once there is a default.
    return "finding";
}

const char* Severity(FindingKind kind) {
    // Asked first because Converted belongs to none of the groups and would otherwise end up as a
    // note.
    if (kind == FindingKind::Converted) return "fixed";
    if (MustFix(kind)) return "fix";
    return IsWarning(kind) ? "warning" : "note";
}

}  // namespace

std::string FormatFinding(std::string_view path, const Finding& f) {
    return std::string(path) + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " +
           Severity(f.kind) + ": " + What(f.kind) + ": " + f.message;
}

Finding CannotOpen(std::string_view name, std::string_view why) {
    return {FindingKind::Missing, 1, 1,
            std::string(why) + ": the viewer would report \"Cannot open file ...\\ke_info\\" + std::string(name) + ".\""};
}

// A byte-order mark is enough here even when invalid bytes follow, unlike in CheckDocument;
// ConvertUtf8ToCp1250 then tells where they are. Pure ASCII gives false, being the same in both
// encodings.
bool IsUtf8Document(std::string_view bytes) {
    if (bytes.substr(0, 3) == kBom) return true;
    const Utf8Scan scan = ScanUtf8(bytes, 0);
    return scan.valid && scan.multibyte > 0;
}

// s may hold just the start of the file, as BytesToRead allows, while fileSize is the whole size
// and is used for nothing but the message about it.
std::vector<Finding> CheckDocument(std::string_view s, unsigned long long fileSize) {
    std::vector<Finding> out;
    const DocumentText shown = ShownText(s);
    if (shown.refusal == Refusal::TooBig) {
        out.push_back(TooBig(std::max<unsigned long long>(fileSize, s.size())));
        return out;
    }
    bool bigEndian = false;
    // Ends the check here: taken as single bytes, such a text would add findings about NULs and
    // undefined bytes that all have this one cause.
    if (LooksUtf16(s, bigEndian)) {
        const std::string what = std::string("UTF-16 text (") + (bigEndian ? "big" : "little") + "-endian): ";
        // The text shown ends at the first NUL, so 41 00 62 00 is told as showing "A" of its 4
        // bytes.
        if (shown.refusal == Refusal::None) {
            out.push_back({FindingKind::Utf16, 1, 1,
                           what + "the viewer would show only " + Shown(shown.text) + " of its " +
                               Plural(s.size(), "byte", "bytes") + "; save it as Windows-1250"});
        } else {
            out.push_back({FindingKind::Utf16, 1, 1,
                           what + "the viewer would show none of its " + Plural(s.size(), "byte", "bytes") +
                               "; save it as Windows-1250"});
            // TooBig has already returned, so the refusal left here is TooMuchToWrap.
            CheckLayout(s, shown, out);
        }
        return out;
    }

    const bool bom = s.substr(0, 3) == kBom;
    const Utf8Scan scan = ScanUtf8(s, bom ? 3 : 0);
    // A mark does not make the text UTF-8 if invalid bytes follow. Such a document gets the mark's
    // finding and the undefined byte check as well, and its columns count bytes.
    const bool utf8 = scan.valid && (bom || scan.multibyte > 0);
    const Lines lines(s, utf8);

    if (bom)
        out.push_back({FindingKind::ByteOrderMark, 1, 1,
                       "UTF-8 byte-order mark: the viewer would show " + Shown(kBom) +
                           " at the start; save it as Windows-1250 or run kecheck --fix"});
    if (utf8 && scan.multibyte > 0) {
        char32_t cp;
        // The scan has accepted this place already, so n is at least 2 and cp is set.
        const size_t n = Utf8At(s, scan.firstMulti, cp);
        out.push_back(lines.At(FindingKind::Utf8, scan.firstMulti,
                               "UTF-8 text: the viewer would show each of its " +
                                   Plural(scan.multibyte, "non-ASCII character", "non-ASCII characters") +
                                   " as two or more, this first \"" + Utf8Of(cp) + "\" as " +
                                   Shown(s.substr(scan.firstMulti, n)) +
                                   "; save it as Windows-1250 or run kecheck --fix"));
    }
    // In UTF-8 the same byte values are ordinary continuation bytes, as in C3 81, and would be
    // told wrongly.
    if (!utf8) {
        size_t seen = 0;
        for (size_t i = bom ? 3 : 0; i < s.size(); ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (IsDefinedCp1250(b)) continue;
            // Ten are told one by one; the eleventh begins the count of the rest, which is why
            // rest starts at 1. Twelve undefined bytes give ten findings and then "2 more
            // undefined bytes".
            if (seen++ == kMaxUndefinedShown) {
                size_t rest = 1;
                for (size_t k = i + 1; k < s.size(); ++k) rest += !IsDefinedCp1250(static_cast<unsigned char>(s[k]));
                out.push_back(lines.At(FindingKind::Undefined, i,
                                       Plural(rest, "more undefined byte", "more undefined bytes") + " from here on"));
                break;
            }
            out.push_back(lines.At(FindingKind::Undefined, i,
                                   "byte 0x" + Hex(b, 2) +
                                       " is undefined in Windows-1250: the viewer would show an invisible "
                                       "control character (" +
                                       CodePoint(b) + ") there"));
        }
    }
    if (const size_t nul = s.find('\0'); nul != std::string_view::npos)
        out.push_back(lines.At(FindingKind::HiddenText, nul,
                               "NUL byte: the viewer shows nothing from here on, " +
                                   Plural(s.size() - nul - 1, "byte", "bytes") + " after it never shown"));
    CheckLayout(s, shown, out);
    CheckBreaks(s, lines, out);
    // The visible part is a prefix of s, so its offsets are right for lines, which was built over
    // all of s.
    CheckSamples(VisiblePart(s), utf8, lines, out);

    // A stable sort keeps findings at the same place in the order they were added, so the
    // byte-order mark's stays ahead of others at 1:1.
    std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return out;
}

namespace {

struct Named {
    char32_t cp;
    const char* name;
    // Must not be null: Describe reads its first character to see whether there is a suggestion.
    const char* instead;  // the letter a Hungarian text most likely meant
};

// The characters a Hungarian text meets most that Windows-1250 lacks.
constexpr Named kNames[] = {
    {0x00F5, "LATIN SMALL LETTER O WITH TILDE", "\xC5\x91"},
    {0x00FB, "LATIN SMALL LETTER U WITH CIRCUMFLEX", "\xC5\xB1"},
    {0x00D5, "LATIN CAPITAL LETTER O WITH TILDE", "\xC5\x90"},
    {0x00DB, "LATIN CAPITAL LETTER U WITH CIRCUMFLEX", "\xC5\xB0"},
    {0x00E8, "LATIN SMALL LETTER E WITH GRAVE", ""},
    {0x00E0, "LATIN SMALL LETTER A WITH GRAVE", ""},
    {0x00EA, "LATIN SMALL LETTER E WITH CIRCUMFLEX", ""},
    {0x00F1, "LATIN SMALL LETTER N WITH TILDE", ""},
    {0x00A3, "POUND SIGN", ""},
    {0x00BD, "VULGAR FRACTION ONE HALF", ""},
    {0x00B2, "SUPERSCRIPT TWO", ""},
    {0x2192, "RIGHTWARDS ARROW", ""},
    {0x2264, "LESS-THAN OR EQUAL TO", ""},
    {0x2265, "GREATER-THAN OR EQUAL TO", ""},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE (a byte-order mark inside the text)", ""},
};

std::string Describe(char32_t cp) {
    std::string out = "\"";
    AppendUtf8(out, cp);
    out += "\" (";
    out += CodePoint(cp);
    for (const Named& n : kNames) {
        if (n.cp != cp) continue;
        out += std::string(" ") + n.name + ")";
        // The closing comma is for the caller, which goes on with " is not in Windows-1250"; a
        // name without a suggestion ends at the bracket.
        if (*n.instead) out += std::string(", perhaps meant as \"") + n.instead + "\",";
        return out;
    }
    return out + ")";
}

}  // namespace

// All or nothing: bytes and ok are set after the last character has passed, and a failure returns
// with its place and no partial text.
Conversion ConvertUtf8ToCp1250(std::string_view s) {
    Conversion result;
    const Lines lines(s, true);
    std::string out;
    out.reserve(s.size());
    // A mark at the start is dropped; the same character further on is refused, as Windows-1250
    // lacks it.
    for (size_t i = s.substr(0, 3) == kBom ? 3 : 0; i < s.size();) {
        char32_t cp;
        const size_t n = Utf8At(s, i, cp);
        if (n == 0) {
            result.failure = lines.At(FindingKind::NotConverted, i,
                                      "byte 0x" + Hex(static_cast<unsigned char>(s[i]), 2) +
                                          " is not valid UTF-8; nothing written");
            return result;
        }
        if (n == 1) {
            out += s[i];
        } else {
            const std::u16string one(1, static_cast<char16_t>(cp));
            // Characters above U+FFFF do not fit one char16_t: U+1F600 would be cut to U+F600, so
            // they are marked as lacking without being encoded.
            const std::string b = cp < 0x10000 ? EncodeCp1250(one) : "?";
            // A real question mark is a single byte and never gets here, so '?' can only mean a
            // lacking character. The second test refuses controls such as U+0081, which encode to
            // a byte the code page leaves undefined.
            if (b[0] == '?' || !IsDefinedCp1250(static_cast<unsigned char>(b[0]))) {
                result.failure = lines.At(FindingKind::NotConverted, i,
                                          Describe(cp) + " is not in Windows-1250; nothing written");
                return result;
            }
            out += b;
        }
        i += n;
    }
    result.ok = true;
    // The result has CR LF at every break, so its length can differ from the count of characters
    // converted.
    result.bytes = NormalizeLineBreaks(out);
    return result;
}

}  // namespace ke
