// The handbook: sets the title, creates the two windows and runs.
#include <windows.h>

#include "Unit1.h"
#include "vcl/Application.h"
#include "Unit2.h"

namespace {

void StartUp() {
    Application->SetTitle("Vellmoor: Kestrine honosítás :: Tudnivalók");
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->Run();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunProgram(StartUp); }
