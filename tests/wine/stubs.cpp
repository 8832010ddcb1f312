#include "harness.h"
void CaseHostile() {}
void CaseChanging() {}
void CaseSoak() {}
void CaseSession() {}
void BenchStartup() {}
void BenchLoad() {}
