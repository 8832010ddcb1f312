/*
 * Empty bodies: calling either benchmark returns at once, measuring nothing.
 */
#include "harness.h"
void BenchStartup() {}
void BenchLoad() {}
