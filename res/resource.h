// Names of the program's resources, shared by the .rc file and the code.
#pragma once

#define RES_FOKEP "FOKEP"
#define RES_BEZAR "BEZAR"
