// A small program on the window layer whose zones fail on purpose, for the
// tests of the failure report. Options: --long-title, --fail-at-start, and
// --text-first (the second form's text area is shown before the form's
// window exists).
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "vcl/Application.h"

namespace {

// Zone i raises kMessages[i]; zone 12 throws a standard exception, zone 13
// counts its clicks in the form's caption.
const char* const kMessages[] = {
    "Ends in a letter a", "Ends in a period.", "Ends in a paren)", "Ends in a bang!",
    "Ends in a question?", "Ends in \xF5",       "Ends in a digit 7", "Ends in a colon:",
    "Ends in a space ",    "Ends in a dash-",    "Ends in a comma,",  "",
};
// Equals the number of entries in kMessages: zones 0 to 11 index that table, and 12 is the first
// number past it. Adding a message means moving this and kZones and extending kNames.
constexpr int kFailing = 12;
constexpr int kZones = 14;
const char* const kNames[kZones] = {"z0", "z1", "z2", "z3", "z4", "z5", "z6",
                                    "z7", "z8", "z9", "z10", "z11", "z12", "z13"};

// Lays the zones out seven to a row, 50 apart across and 40 down. Zone 9 has column 2 and row 1,
// so it sits at left 110, top 50.
std::vector<TControlDescription> Zones() {
    std::vector<TControlDescription> zones;
    for (int i = 0; i < kZones; ++i)
        zones.push_back({.Kind = ckImage, .Name = kNames[i], .Left = 10 + (i % 7) * 50,
                         .Top = 10 + (i / 7) * 40, .Width = 40, .Height = 30, .Cursor = crHandPoint,
                         .OnClick = "zoneClick"});
    return zones;
}

const TFormDescription kMainDescription = {
    .ClassName = "TProbeForm", .Name = "ProbeForm", .Caption = "Probe",
    .BorderStyle = bsSingle, .BorderIcons = biSystemMenu | biMinimize,
    .Position = poDesigned, .Left = 40, .Top = 40, .ClientWidth = 360, .ClientHeight = 100,
    .Controls = Zones(),
};
// The second row of zones ends at 80, so the memo at 88 to 98 overlaps none of them and still fits
// the client height of 100. It stays hidden unless StartUp shows it.
std::vector<TControlDescription> ZonesAndText() {
    std::vector<TControlDescription> controls = Zones();
    controls.push_back({.Kind = ckMemo, .Name = "note", .Left = 10, .Top = 88, .Width = 340, .Height = 10,
                        .Visible = false, .Font = {.Name = "Arial", .Height = -8, .Charset = EASTEUROPE_CHARSET}});
    return controls;
}

const TFormDescription kOtherDescription = {
    .ClassName = "TProbeOther", .Name = "ProbeOther", .Caption = "Other",
    .BorderStyle = bsSingle, .BorderIcons = biSystemMenu,
    .Position = poDesigned, .Left = 40, .Top = 300, .ClientWidth = 360, .ClientHeight = 100,
    .Controls = ZonesAndText(),
};

class TProbeForm : public TForm {
public:
    // The string must match the OnClick text that Zones() writes, since the descriptions name the
    // handler only by that text.
    TProbeForm(TComponent* owner, const TFormDescription& d) : TForm(owner, d) {
        Bind("zoneClick", this, &TProbeForm::zoneClick);
    }
    // One handler serves the whole grid and tells zones apart by the sender's name: skipping the
    // first letter of "z12" leaves 12. Names must keep one letter before the number, or atoi
    // yields another zone's index or 0.
    void zoneClick(TObject* sender) {
        const std::string name = static_cast<TComponent*>(sender)->Name;
        const int i = std::atoi(name.c_str() + 1);
        // This test also guards the table: only indexes below kFailing reach kMessages. The
        // exceptions are not caught here, so they leave the handler for whoever called it.
        if (i < kFailing) throw Exception(AnsiString(kMessages[i]));
        if (i == kFailing) throw std::runtime_error("From the standard library");
        SetCaption("clicks " + std::to_string(++clicks_));
    }

private:
    // Belongs to one form, so the two forms count separately; only zone 13 gets as far as raising
    // it.
    int clicks_ = 0;
};

class TProbeMain : public TProbeForm {
public:
    // CreateForm is given no description, so each form has a class of its own whose constructor
    // supplies one.
    explicit TProbeMain(TComponent* owner) : TProbeForm(owner, kMainDescription) {}
};
class TProbeOther : public TProbeForm {
public:
    explicit TProbeOther(TComponent* owner) : TProbeForm(owner, kOtherDescription) {}
};

TProbeMain* ProbeMain = nullptr;
TProbeOther* ProbeOther = nullptr;

// The order matters: the title is set before anything can fail, and --fail-at-start throws when
// the main form has been created but the second form and the message loop have not been reached.
void StartUp() {
    const std::string args = GetCommandLineA();
    // The long title is 303 characters, 300 times x and then END, so a cut title can be told by
    // its missing tail.
    Application->SetTitle(args.find("--long-title") != std::string::npos ? std::string(300, 'x') + "END"
                                                                       : "Probe title");
    Application->CreateForm(ProbeMain);
    if (args.find("--fail-at-start") != std::string::npos) throw EInvalidOperation("Failed before the loop");
    Application->CreateForm(ProbeOther);
    // Must stay between CreateForm, which fills ProbeOther, and Show; after Show the option would
    // no longer exercise the early case.
    if (args.find("--text-first") != std::string::npos) ProbeOther->Component<TMemo>("note")->SetVisible(true);
    ProbeOther->Show();
    Application->Run();
}

}  // namespace

// StartUp catches nothing itself, so an exception thrown in it passes out to its caller.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunProgram(StartUp); }
