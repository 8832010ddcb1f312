// Every case of the driver, one a line: its name on the command line, the
// function that runs it, and whether ctest runs it at 96 dpi under each Wine
// in an environment of its own (wineF.NAME). cmake/wine-tests.cmake reads the
// names of those from these lines, in this order; the others run elsewhere:
// the densities and the small screens, the package, scripts/bench.sh and
// scripts/screenshots.sh.
#pragma once

void CaseStartup();
void CaseClicks();
void CaseViewer();
void CaseTextArea();
void CaseMinimise();
void CaseStartStates();
void CaseClosing();
void CaseReport();
void CaseDocuments();
void CasePaths();
void CaseEncodings();
void CaseScroll();
void CaseHostile();
void CaseDecodeFailure();
void CaseStartFailure();
void CaseChanging();
void CaseSession();
void CaseDpiChange();
void CasePointer();
void CaseKeys();
void CaseConformance();
void CaseDpi();
void CaseCorners();
void CaseWorkArea();
void CaseSoak();
void CaseFit();
void CasePackage();
void CaseScreenshots();
void BenchStartup();
void BenchCeiling();

struct DriverCase {
    const wchar_t* name;
    void (*run)();
    bool atEachWine;
};

inline constexpr DriverCase kDriverCases[] = {
    {L"startup", CaseStartup, true},
    {L"clicks", CaseClicks, true},
    {L"viewer", CaseViewer, true},
    {L"textarea", CaseTextArea, true},
    {L"minimise", CaseMinimise, true},
    {L"startstates", CaseStartStates, true},
    {L"closing", CaseClosing, true},
    {L"report", CaseReport, true},
    {L"documents", CaseDocuments, true},
    {L"paths", CasePaths, true},
    {L"encodings", CaseEncodings, true},
    {L"scroll", CaseScroll, true},
    {L"hostile", CaseHostile, true},
    {L"decodefailure", CaseDecodeFailure, true},
    {L"startfailure", CaseStartFailure, true},
    {L"changing", CaseChanging, true},
    {L"session", CaseSession, true},
    {L"dpichange", CaseDpiChange, true},
    {L"pointer", CasePointer, true},
    {L"keys", CaseKeys, true},
    {L"conformance", CaseConformance, true},
    {L"dpi", CaseDpi, true},
    {L"corners", CaseCorners, true},
    {L"soak", CaseSoak, true},
    {L"fit", CaseFit, false},
    {L"workarea", CaseWorkArea, false},
    {L"package", CasePackage, false},
    {L"screenshots", CaseScreenshots, false},
    {L"bench-startup", BenchStartup, false},
    {L"bench-ceiling", BenchCeiling, false},
};
