# Read by the native tree (build/native), which builds nothing for Windows:
# the Windows tree that it tests (build/win32, made by cmake/windows.cmake),
# and where that build put its program and zip, as its paths.sh records them.
# The tests read them from here alone.
set(KE_WIN32_DIR "${CMAKE_SOURCE_DIR}/build/win32" CACHE PATH "The Windows build to test")
set(KE_WIN32_PATHS "${KE_WIN32_DIR}/paths.sh")
set(KE_PROGRAM "")
set(KE_PACKAGE "")
if(EXISTS "${KE_WIN32_PATHS}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KE_WIN32_PATHS}")
    file(STRINGS "${KE_WIN32_PATHS}" lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^(KE_PROGRAM|KE_PACKAGE)='(.*)'$")
            set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
        endif()
    endforeach()
else()
    message(WARNING "No Windows build at ${KE_WIN32_DIR} (no paths.sh): build it first, e.g. scripts/build.sh")
endif()
