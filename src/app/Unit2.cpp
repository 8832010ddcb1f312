#include "Unit2.h"

#include "Unit1.h"
#include "core/geometry.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(TComponent* Owner) : TForm(Owner, Form2Description) {
    szoveg = Component<TMemo>("szoveg");
    Image1 = Component<TImage>("Image1");
    Bind("meret", this, &TForm2::meret);
    Bind("Image1Click", this, &TForm2::Image1Click);
}

// Each time the focus comes here from the main window, sit beside it again:
// 75 of its pixels at its density, since the offset is measured from it.
void TForm2::meret(TObject*) {
    const ke::Point p = ke::PlaceBeside(Form1->Left(), Form1->Top(), Form1->PixelsPerInch());
    Form2->SetLeft(p.x);
    Form2->SetTop(p.y);
}

void TForm2::Image1Click(TObject*) { Form2->Close(); }
