#include "Unit1.h"

#include "Unit2.h"
#include "core/document.h"
#include "core/documents.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner, Form1Description) {
    fokep = Component<TImage>("fokep");
    jatekrol = Component<TImage>("jatekrol");
    reszletek = Component<TImage>("reszletek");
    keszitok = Component<TImage>("keszitok");
    linkek = Component<TImage>("linkek");
    kilepes = Component<TImage>("kilepes");
    Bind("jatekrolClick", this, &TForm1::jatekrolClick);
    Bind("kilepesClick", this, &TForm1::kilepesClick);
    Bind("reszletekClick", this, &TForm1::reszletekClick);
    Bind("linkekClick", this, &TForm1::linkekClick);
    Bind("keszitokClick", this, &TForm1::keszitokClick);
}

namespace {

// Puts a document into the viewer. The caption changes only once the text
// has, so a document that fails to load never lends its name to another's
// text.
void LoadIntoViewer(const char* caption, ke::DocumentIndex document) {
    Form2->szoveg->SetVisible(true);
    // The suffix \ke_info\<name> goes after the current directory as it is.
    AnsiString suffix = "\\";
    suffix.append(ke::kDocumentFolder).append("\\").append(ke::kDocumentNames[document]);
    const String path = GetCurrentDir() + FromAnsi(suffix);
    // A current directory the system could not tell leaves a path from the
    // drive's root: no document folder is looked for there.
    if (ke::IsRootRelative(ToUtf16(path))) throw EFOpenError(FromAnsi(SFOpenError) + path);
    Form2->szoveg->Lines()->LoadFromFile(path);
    Form2->SetCaption(caption);
}

}  // namespace

// Loads first and shows last: if the document is missing, the viewer is
// not brought up.
void TForm1::jatekrolClick(TObject*) {
    LoadIntoViewer("VLM KE Magyarítás - A játékról", ke::kJatekrol);
    Form2->Show();
}

void TForm1::kilepesClick(TObject*) { Form1->Close(); }

// The other three show the viewer first and load last.
void TForm1::reszletekClick(TObject*) {
    Form2->Show();
    LoadIntoViewer("VLM KE Magyarítás - A magyarítás részletei", ke::kReszletek);
}

void TForm1::linkekClick(TObject*) {
    Form2->Show();
    LoadIntoViewer("VLM KE Magyarítás - Hasznos linkek", ke::kLinkek);
}

void TForm1::keszitokClick(TObject*) {
    Form2->Show();
    LoadIntoViewer("VLM KE Magyarítás - A készítők", ke::kKeszitok);
}
