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

// Loads first and shows last: if the document is missing, the viewer is
// not brought up, though its caption has already changed.
void TForm1::jatekrolClick(TObject*) {
    Form2->szoveg->SetVisible(true);
    Form2->SetCaption("VLM KE Magyarítás - A játékról");
    Form2->szoveg->Lines()->LoadFromFile(GetCurrentDir() + L"\\ke_info\\jatekrol.keh");
    Form2->Show();
}

void TForm1::kilepesClick(TObject*) { Form1->Close(); }

// The other three show the viewer first and load last.
void TForm1::reszletekClick(TObject*) {
    Form2->Show();
    Form2->SetCaption("VLM KE Magyarítás - A magyarítás részletei");
    Form2->szoveg->SetVisible(true);
    Form2->szoveg->Lines()->LoadFromFile(GetCurrentDir() + L"\\ke_info\\hun_reszletek.keh");
}

void TForm1::linkekClick(TObject*) {
    Form2->Show();
    Form2->SetCaption("VLM KE Magyarítás - Hasznos linkek");
    Form2->szoveg->SetVisible(true);
    Form2->szoveg->Lines()->LoadFromFile(GetCurrentDir() + L"\\ke_info\\linkek.keh");
}

void TForm1::keszitokClick(TObject*) {
    Form2->Show();
    Form2->SetCaption("VLM KE Magyarítás - A készítők");
    Form2->szoveg->SetVisible(true);
    Form2->szoveg->Lines()->LoadFromFile(GetCurrentDir() + L"\\ke_info\\keszitok.keh");
}
