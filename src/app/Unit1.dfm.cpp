// Form description of the main menu window.
#include "Unit1.h"

#include "core/layout.h"
#include "res/resource.h"

namespace {

// A hot zone where the layout's list puts it, over its drawn caption.
TControlDescription Zone(const ke::ZoneLayout& z, const char* onClick) {
    // The name doubles as the key that TForm1's constructor passes to Component, and onClick must
    // match a name given to Bind there. No Picture is set, because the caption is already part of
    // the main picture underneath.
    return {.Kind = ckImage, .Name = z.name, .Left = z.left, .Top = z.top, .Width = z.width, .Height = z.height,
            .Cursor = crHandPoint, .OnClick = onClick};
}

}  // namespace

// The five zones come after fokep, the picture they lie over. Renaming one means changing its
// MainZone key, its handler string and the constructor's lookups together.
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
            {.Kind = ckImage, .Name = "fokep", .Left = 0, .Top = 0, .Width = ke::kMainPicture.width,
             .Height = ke::kMainPicture.height,
             .Picture = {RES_FOKEP, kArtDensities}},
            Zone(ke::MainZone("jatekrol"), "jatekrolClick"),
            Zone(ke::MainZone("reszletek"), "reszletekClick"),
            Zone(ke::MainZone("keszitok"), "keszitokClick"),
            Zone(ke::MainZone("linkek"), "linkekClick"),
            Zone(ke::MainZone("kilepes"), "kilepesClick"),
        },
};
