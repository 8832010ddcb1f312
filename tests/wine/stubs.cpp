#include "harness.h"
void CaseDocuments() {}
void CasePaths() {}
void CaseEncodings() {}
void CaseScroll() {}
void CaseHostile() {}
void CaseChanging() {}
void CaseSoak() {}
void CaseSession() {}
void BenchStartup() {}
void BenchLoad() {}
