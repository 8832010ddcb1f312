// The README's pictures, from this build: the handbook with the viewer open on
// its first document, and two lines of accented letters in the text area.
// Run by scripts/screenshots.sh, not by ctest; it checks only that what it
// photographs is on the screen.
#include <windows.h>

#include <string>

#include "harness.h"
#include "pixels.h"

using namespace kt;

namespace {

// The text area has painted white text on its orange.
bool TextShown(App& a) {
    RECT r;
    GetClientRect(a.Memo(), &r);
    POINT o = ClientToScreenPt(a.Memo(), 0, 0);
    for (uint32_t px : GrabScreen(o.x, o.y, r.right, r.bottom / 4).rgb)
        if (Near(px, 0xFFFFFF, 40)) return true;
    return false;
}

// The middle of a hot zone at the layout's density.
void ClickZoneAt(App& a, const wchar_t* zone, int dpi) {
    const Zone& z = ZoneByName(zone);
    POINT at = ClientToScreenPt(a.form1, S(z.left + z.width / 2, dpi), S(z.top + z.height / 2, dpi));
    Click(at.x, at.y);
}

// Opens the first document and waits for its text.
bool OpenFirst(App& a, int dpi) {
    ClickZoneAt(a, kCommands[0].zone, dpi);
    return WaitUntil([&] { return IsWindowVisible(a.form2) && a.Memo() && TextShown(a); }, 10000);
}

// Through the close picture.
void HideViewer(App& a, int dpi) {
    POINT c = ClientToScreenPt(a.form2, S(184 + 72, dpi), S(328 + 12, dpi));
    Click(c.x, c.y);
    CHECK(WaitUntil([&] { return !IsWindowVisible(a.form2); }));
}

std::string Cp1250(const std::wstring& text) {
    std::string bytes(text.size() * 2, '\0');
    bytes.resize(WideCharToMultiByte(1250, 0, text.c_str(), (int)text.size(), bytes.data(), (int)bytes.size(),
                                     nullptr, nullptr));
    return bytes;
}

}  // namespace

void CaseScreenshots() {
    App a;
    const std::wstring dir = WithDocuments(L"screenshots");
    a.Launch(dir);
    const int dpi = FittedDpi(a.form1, opt.dpi);
    Note("  layout at " + Show(dpi) + " dpi");
    CHECK(WaitUntil([&] { return ClientSize(a.form1).cy == S(495, dpi); }, 10000));

    CHECK(OpenFirst(a, dpi));
    Screenshot("handbook");

    // The letters whose accents a substituted Arial runs together. The
    // viewer reads the document again at the next click.
    HideViewer(a, dpi);
    WriteFile(DocPath(dir, kCommands[0].file),
              Cp1250(L"menük menűk föld fől Ürge Űrhajó Ödön Őr\r\nKezünk tűz bőség ügy\r\n"));
    CHECK(OpenFirst(a, dpi));
    const FontSeen font = InsideFont(a.p.thread, a.Memo());
    Note("  text area font: " + Narrow(font.face) + ", drawn with " + Narrow(font.realised));
    RECT r;
    GetClientRect(a.Memo(), &r);
    const POINT o = ClientToScreenPt(a.Memo(), 1, 1);  // inside the frame line Wine draws
    const int lines = 2 * LineHeight(a.Memo()) + S(4, dpi);
    Screenshot("letters", RECT{o.x, o.y, o.x + r.right - 2, o.y + lines});
    HideViewer(a, dpi);
    ClickZoneAt(a, L"kilepes", dpi);
    ExpectExit(a.p, "exit zone");
}
