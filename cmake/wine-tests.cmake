# Tests that run the Windows build under Wine, in one shared virtual desktop.
set(KE_WIN32_DIR "${CMAKE_SOURCE_DIR}/build/win32" CACHE PATH "The Windows build to test")
set(KE_WINE_STATE "${CMAKE_BINARY_DIR}/wine")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# This tree tests the Windows build but does not make it: say how.
add_test(NAME win32.built
         COMMAND sh -c "for f; do [ -f \"$f\" ] || { echo \"missing $f: run scripts/build.sh\"; exit 1; }; done"
                 sh ${CMAKE_SOURCE_DIR}/dist/Project1.exe ${KE_WIN32_DIR}/ketest.exe
                 ${KE_WIN32_DIR}/hooks/Project1.exe ${KE_WIN32_DIR}/layerprobe.exe)
set_tests_properties(win32.built PROPERTIES FIXTURES_SETUP win32)

add_test(NAME artifacts
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/check_artifacts.py
                 ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/dist/Project1.exe)

add_test(NAME wine.setup COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/wine-env.sh start ${KE_WINE_STATE})
add_test(NAME wine.cleanup COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/wine-env.sh stop ${KE_WINE_STATE})
set_tests_properties(artifacts PROPERTIES FIXTURES_REQUIRED win32)
set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine FIXTURES_REQUIRED win32 TIMEOUT 180)
set_tests_properties(wine.cleanup PROPERTIES FIXTURES_CLEANUP wine)

# ctest's limit per case grows with the driver's time scale, rounded up to a whole factor.
set(KE_WINE_TIMEOUT 600)
if("$ENV{KE_TEST_TIMESCALE}" MATCHES "^([0-9]+)(\\.([0-9]*))?$")
    set(KE_SCALE ${CMAKE_MATCH_1})
    if("${CMAKE_MATCH_3}" MATCHES "[1-9]")
        math(EXPR KE_SCALE "${KE_SCALE} + 1")
    endif()
    if(KE_SCALE GREATER 1)
        math(EXPR KE_WINE_TIMEOUT "600 * ${KE_SCALE}")
    endif()
endif()

set(KE_WINE_CASES startup clicks viewer textarea minimise startstates closing report
                  documents paths encodings scroll hostile changing session dpichange pointer keys
                  conformance soak)
foreach(case IN LISTS KE_WINE_CASES)
    add_test(NAME wine.${case}
             COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/wine-run.sh ${KE_WINE_STATE} ${KE_WIN32_DIR}
                     ${CMAKE_SOURCE_DIR} ${case})
    set_tests_properties(wine.${case} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK desktop TIMEOUT ${KE_WINE_TIMEOUT})
endforeach()
