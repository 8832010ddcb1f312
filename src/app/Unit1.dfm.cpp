// Form description of the main menu window.
#include "Unit1.h"

#include "res/resource.h"

namespace {

// Lays out the main menu as data: one picture with five click zones over it, which carry no
// picture of their own. TForm1's constructor looks the controls up by Name and binds the OnClick
// strings to its methods, so a name changed here must change there too.
TControlDescription Zone(const char* name, int left, int top, int width, int height, const char* onClick) {
    return {.Kind = ckImage, .Name = name, .Left = left, .Top = top, .Width = width, .Height = height,
            .Cursor = crHandPoint, .OnClick = onClick};
}

}  // namespace

// Zones must stay within the picture: kilepes ends at 568 + 84 = 652 of 657 across.
const TFormDescription Form1Description = {
    .ClassName = "TForm1",
    .Name = "Form1",
    .Caption = "Vellmoor: Kestrine Magyarítás :: Kézikönyv",
    .BorderStyle = bsSingle,
    .BorderIcons = biSystemMenu | biMinimize,
    .AutoSize = true,
    .Position = poScreenCenter,
    .Left = 277,
    .Top = 157,
    .Width = 665,
    .Height = 529,
    .Color = clBtnFace,
    .Controls =
        {
            {.Kind = ckImage, .Name = "fokep", .Left = 0, .Top = 0, .Width = 657, .Height = 495,
             .Picture = {RES_FOKEP, kArtDensities}},
            Zone("jatekrol", 168, 168, 97, 25, "jatekrolClick"),
            Zone("reszletek", 290, 168, 199, 25, "reszletekClick"),
            Zone("keszitok", 512, 168, 81, 25, "keszitokClick"),
            Zone("linkek", 323, 301, 134, 25, "linkekClick"),
            Zone("kilepes", 568, 450, 84, 28, "kilepesClick"),
        },
};
