// Form description of the text viewer.
#include "Unit2.h"

#include "core/layout.h"
#include "res/resource.h"

// Colours hold red in the low byte: 290800 is 0x046FF0, red 240, green 111, blue 4; the text
// area's 285896 is the darker 200, 92, 4. The text area starts hidden until LoadIntoViewer shows
// it. It ends at 4 + 317 = 321, leaving 7 pixels above Image1, whose click closes the window. On
// activation, meret replaces the position given here.
const TFormDescription Form2Description = {
    .ClassName = "TForm2",
    .Name = "Form2",
    .Caption = "VLM KE HUN",
    .BorderStyle = bsToolWindow,
    .BorderIcons = 0,
    .Position = poScreenCenter,
    .Left = 243,
    .Top = 231,
    .ClientWidth = 502,
    .ClientHeight = 361,
    .Color = 290800,
    .Font = {.Name = "MS Sans Serif", .Height = -11, .Color = clWindowText, .Charset = DEFAULT_CHARSET},
    .OnActivate = "meret",
    .Controls =
        {
            {.Kind = ckMemo, .Name = "szoveg", .Left = 9, .Top = 4, .Width = 480, .Height = 317,
             .Visible = false, .Cursor = crArrow, .ReadOnly = true, .ScrollBars = ssVertical,
             .WordWrap = true, .WantReturns = false, .TabStop = false, .Ctl3D = false, .Color = 285896,
             .Font = {.Name = "Arial", .Height = -13, .Color = clWhite, .Charset = EASTEUROPE_CHARSET},
             .DragMode = dmAutomatic},
            {.Kind = ckImage, .Name = "Image1", .Left = 184, .Top = 328,
             .Width = ke::kClosePicture.width - 1, .Height = ke::kClosePicture.height - 1,
             .Cursor = crHandPoint, .OnClick = "Image1Click", .Picture = {RES_BEZAR, kArtDensities}},
        },
};
