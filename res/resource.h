// Names of the program's resources, shared by the .rc file and the code.
#pragma once

// Each picture is a resource type of its own, with one JPEG for each density
// it is drawn for, numbered by that density.
#define RES_FOKEP "FOKEP"
#define RES_BEZAR "BEZAR"
#define RES_NODROP "NODROP"

#ifndef RC_INVOKED
// The densities every picture is drawn for, from the layout's list.
#include "core/layout.h"
using ke::kArtDensities;
#endif
