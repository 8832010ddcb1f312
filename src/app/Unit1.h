// TForm1 is the main menu window: one picture with five clickable captions.
#pragma once

#include "vcl/Forms.h"

class TForm1 : public TForm {
public:
    TImage* fokep;
    TImage* jatekrol;
    TImage* reszletek;
    TImage* keszitok;
    TImage* linkek;
    TImage* kilepes;
    void jatekrolClick(TObject* Sender);
    void kilepesClick(TObject* Sender);
    void reszletekClick(TObject* Sender);
    void linkekClick(TObject* Sender);
    void keszitokClick(TObject* Sender);

    explicit TForm1(TComponent* Owner);
};

extern TForm1* Form1;
extern const TFormDescription Form1Description;
