// Names of the program's resources, shared by the .rc file and the code.
#pragma once

#define RES_FOKEP "FOKEP"
#define RES_BEZAR "BEZAR"
#define RES_FOKEP2X "FOKEP2X"
#define RES_BEZAR2X "BEZAR2X"
#define RES_NODROP "NODROP"
