#include "Unit1.h"

#include "Unit2.h"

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
void LoadIntoViewer(const char* caption, const wchar_t* pathSuffix) {
    Form2->szoveg->SetVisible(true);
    Form2->szoveg->Lines()->LoadFromFile(GetCurrentDir() + pathSuffix);
    Form2->SetCaption(caption);
}

}  // namespace

// Loads first and shows last: if the document is missing, the viewer is
// not brought up.
void TForm1::jatekrolClick(TObject*) {
    LoadIntoViewer("VLM KE Magyarítás - A játékról", L"\\ke_info\\jatekrol.keh");
    Form2->Show();
}

void TForm1::kilepesClick(TObject*) { Form1->Close(); }

// The other three show the viewer first and load last.
void TForm1::reszletekClick(TObject*) {
    Form2->Show();
    LoadIntoViewer("VLM KE Magyarítás - A magyarítás részletei", L"\\ke_info\\hun_reszletek.keh");
}

void TForm1::linkekClick(TObject*) {
    Form2->Show();
    LoadIntoViewer("VLM KE Magyarítás - Hasznos linkek", L"\\ke_info\\linkek.keh");
}

void TForm1::keszitokClick(TObject*) {
    Form2->Show();
    LoadIntoViewer("VLM KE Magyarítás - A készítők", L"\\ke_info\\keszitok.keh");
}
