// TForm2 is the text viewer: a small orange tool window showing one document.
#pragma once

#include "vcl/Forms.h"

class TForm2 : public TForm {
public:
    TMemo* szoveg;
    TImage* Image1;
    void meret(TObject* Sender);
    void Image1Click(TObject* Sender);

    explicit TForm2(TComponent* Owner);
};

extern TForm2* Form2;
extern const TFormDescription Form2Description;
