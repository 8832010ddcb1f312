# Tests that run the Windows build under Wine: the whole set under the host's
# Wine 8 (wine8.*) and again under Wine 10 in its Debian 13 root (wine10.*),
# each Wine in its own prefix, X server, virtual desktop and sandbox
# (tests/wine/wine-env.sh), with the same ketest.exe and Project1.exe.
# "ctest -L wine8" runs one Wine.
option(KE_WINE10 "Also run the Wine tests under Wine 10 (needs the root of scripts/wine10-root.sh)" ON)
set(KE_WINE10_WHY "" CACHE STRING "Why the wine10.* tests are left out, as scripts/build.sh says")
set(KE_SANDBOX_WHY "" CACHE STRING "Why no test can run a program under Wine here, as scripts/build.sh says")
set(KE_WINE8 ON)
if(KE_SANDBOX_WHY)
    set(KE_WINE8 OFF)
    set(KE_WINE10 OFF)
    set(KE_WINE8_WHY "${KE_SANDBOX_WHY}")
    set(KE_WINE10_WHY "${KE_SANDBOX_WHY}")
elseif(NOT KE_WINE10_WHY)
    set(KE_WINE10_WHY "KE_WINE10 is OFF")
endif()
set(KE_WINE8_STATE "${CMAKE_BINARY_DIR}/wine8")
set(KE_WINE10_STATE "${CMAKE_BINARY_DIR}/wine10")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# This tree tests the Windows build but does not make it: say how.
add_test(NAME win32.built
         COMMAND sh -c "for f; do [ -f \"$f\" ] || { echo \"missing $f: run scripts/build.sh\"; exit 1; }; done"
                 sh ${KE_WIN32_DIR}/paths.sh ${KE_PROGRAM} ${KE_WIN32_DIR}/ketest.exe
                 ${KE_WIN32_DIR}/hooks/Project1.exe ${KE_WIN32_DIR}/layerprobe.exe)
set_tests_properties(win32.built PROPERTIES FIXTURES_SETUP win32)

add_test(NAME artifacts
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/check_artifacts.py
                 ${CMAKE_SOURCE_DIR} ${KE_PROGRAM} ${KE_WIN32_DIR} ${CMAKE_BINARY_DIR}/generated/layout.txt)

set_tests_properties(artifacts PROPERTIES FIXTURES_REQUIRED win32)
# Every function the program and kecheck.exe import is on Windows 7 SP1, by
# the table in the tests; and the program's manifest.
add_test(NAME imports
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/check_imports.py
                 ${CMAKE_SOURCE_DIR}/tests/windows-imports.txt ${KE_PROGRAM} ${KE_WIN32_DIR}/kecheck.exe)
set_tests_properties(imports PROPERTIES FIXTURES_REQUIRED win32)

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

# The driver's cases that run under each Wine at 96 dpi, as its list
# (tests/wine/cases.h) marks them, in its order.
set(KE_WINE_CASES_LIST ${CMAKE_SOURCE_DIR}/tests/wine/cases.h)
file(STRINGS ${KE_WINE_CASES_LIST} KE_WINE_CASES REGEX "^    {L\"[a-z0-9-]+\", [A-Za-z0-9]+, true},$")
list(TRANSFORM KE_WINE_CASES REPLACE "^    {L\"([a-z0-9-]+)\".*$" "\\1")
if(NOT KE_WINE_CASES)
    message(FATAL_ERROR "No Wine cases found in ${KE_WINE_CASES_LIST}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KE_WINE_CASES_LIST})
# Screen densities besides 96 dpi, every one the art is drawn for (the layout's
# list, KE_ART_DENSITIES): each gets, under each Wine, a prefix and an X
# server of its own and the test wineF.dpiD, the driver's dpi case at D.
set(KE_WINE_DENSITIES ${KE_ART_DENSITIES})
list(REMOVE_ITEM KE_WINE_DENSITIES 96)
# Densities at which the handbook would not fit a 1024 x 768 screen: each gets,
# under each Wine, a prefix and an X server of that size and the test
# wineF.fitD, the driver's fit case at D.
set(KE_WINE_SMALL_DENSITIES "144 192")
# A work area smaller than the screen, with a taskbar's band (the driver's
# workarea case): wine8.workarea at 96 dpi, wine8.workarea144 at 144 dpi on
# 1024 x 768, and wine8.workarea-small at 96 dpi on 640 x 480, where the main
# window is larger than the work area. Under Wine 8 only: Wine 10's virtual
# desktop gives every program the whole screen as its work area, whatever
# band lies on it. Where the band does not take, the case shows as skipped.
set(KE_WINE_WORK_AREAS "workarea:96:1024x768 workarea144:144:1024x768 workarea-small:96:640x480")
# The corner clicks of each zone at a scaled density besides 96 dpi (wineF.cornersD).
set(KE_WINE_CORNER_DENSITIES "144")
# The program as on Windows 7 and on Windows 8.1 (and Windows 10 before 1607),
# the driver's --as: keinside.dll hides the newer per-monitor functions from
# it. Under each Wine, wineF.AS runs the start-up, viewer and dpi cases at
# 96 dpi, wineF.AS-dpi144 the dpi case at 144 dpi (as win81 after a move to
# 96 dpi, dpichange) and wineF.AS-fit144 the fit case at 144 dpi on 1024 x 768.
set(KE_WINE_VARIANTS "win7 win81")

# One environment (prefix, X server, desktop) as fixture NAME, with STATE as
# its folder; the tests that use it hold the lock NAME-desktop. Further
# arguments go to wine-env.sh start. Environments are cheap (a copy of a
# prefix booted once), so each case has one of its own and the cases run
# side by side.
# A test under Wine WINE left out stands in ctest's summary as skipped, with
# why; under CI it fails.
function(ke_left_out test wine)
    add_test(NAME ${test}
             COMMAND sh -c "echo \"left out: $0\"; if [ \"\${CI:-}\" = true ]; then echo 'under CI, a test left out fails'; exit 1; fi; exit 77"
                     "${KE_WINE${wine}_WHY}")
    set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77 LABELS wine${wine})
endfunction()

function(ke_wine_fixture name wine dpi state)
    if(NOT KE_WINE${wine})
        return()
    endif()
    set(env sh ${CMAKE_SOURCE_DIR}/tests/wine/wine-env.sh)
    add_test(NAME ${name}.setup COMMAND ${env} start ${state} --wine=${wine} --dpi=${dpi} ${ARGN})
    add_test(NAME ${name}.cleanup COMMAND ${env} stop ${state})
    set_tests_properties(${name}.setup PROPERTIES FIXTURES_SETUP ${name} FIXTURES_REQUIRED win32 TIMEOUT 300
                                                  LABELS wine${wine})
    set_tests_properties(${name}.cleanup PROPERTIES FIXTURES_CLEANUP ${name} LABELS wine${wine})
endfunction()

function(ke_wine_case fixture wine state test case)
    if(NOT KE_WINE${wine})
        ke_left_out(${test} ${wine})
        return()
    endif()
    add_test(NAME ${test}
             COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/wine-run.sh ${state} ${KE_WIN32_DIR}
                     ${CMAKE_SOURCE_DIR} ${case} ${ARGN})
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${fixture} RESOURCE_LOCK ${fixture}-desktop
                                            LABELS wine${wine} TIMEOUT ${KE_WINE_TIMEOUT})
endfunction()
# The environments' own promises, on environments of their own; sandbox8 and
# sandbox10 have a Windows program try to write outside its environment.
foreach(case owner-gone xvfb-refused full-disk sandbox8 sandbox10)
    string(REGEX MATCH "10$" wine "${case}")
    if(NOT wine)
        set(wine 8)
    endif()
    if(NOT KE_WINE${wine})
        ke_left_out(env.${case} ${wine})
        continue()
    endif()
    add_test(NAME env.${case} COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/env_test.sh ${CMAKE_SOURCE_DIR}
                                      ${CMAKE_BINARY_DIR}/env-test/${case} ${case})
    set_tests_properties(env.${case} PROPERTIES LABELS wine${wine} TIMEOUT 600 SKIP_RETURN_CODE 77)
endforeach()
# An ordinary user makes the Wine 10 root on a cache of its own and runs a
# case in it (as root: a user made for the test).
if(KE_WINE10)
    add_test(NAME wine10.user COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/user_test.sh ${CMAKE_SOURCE_DIR} ${KE_WIN32_DIR}
                                      ${CMAKE_BINARY_DIR}/user-test)
    set_tests_properties(wine10.user PROPERTIES FIXTURES_REQUIRED win32 LABELS wine10 TIMEOUT 900 COST 900)
else()
    ke_left_out(wine10.user 10)
endif()
set(KE_WINES 8 10)
string(REPLACE " " ";" KE_WINE_SMALL_DENSITIES "${KE_WINE_SMALL_DENSITIES}")
string(REPLACE " " ";" KE_WINE_VARIANTS "${KE_WINE_VARIANTS}")
string(REPLACE " " ";" KE_WINE_WORK_AREAS "${KE_WINE_WORK_AREAS}")
string(REPLACE " " ";" KE_WINE_CORNER_DENSITIES "${KE_WINE_CORNER_DENSITIES}")
foreach(wine IN LISTS KE_WINES)
    if(wine EQUAL 8)
        # The environment that the tests of the release zip and of kecheck.exe share.
        ke_wine_fixture(wine${wine} ${wine} 96 ${KE_WINE${wine}_STATE})
    endif()
    foreach(case IN LISTS KE_WINE_CASES)
        set(name wine${wine}-${case})
        ke_wine_fixture(${name} ${wine} 96 ${CMAKE_BINARY_DIR}/${name})
        ke_wine_case(${name} ${wine} ${CMAKE_BINARY_DIR}/${name} wine${wine}.${case} ${case})
    endforeach()
    # The soak is the longest case: start it first.
    set_tests_properties(wine${wine}.soak PROPERTIES COST 1000)
    foreach(dpi IN LISTS KE_WINE_DENSITIES)
        set(name wine${wine}-dpi${dpi})
        ke_wine_fixture(${name} ${wine} ${dpi} ${CMAKE_BINARY_DIR}/${name})
        ke_wine_case(${name} ${wine} ${CMAKE_BINARY_DIR}/${name} wine${wine}.dpi${dpi} dpi --dpi=${dpi})
    endforeach()
    foreach(dpi IN LISTS KE_WINE_SMALL_DENSITIES)
        set(name wine${wine}-dpi${dpi}-small)
        ke_wine_fixture(${name} ${wine} ${dpi} ${CMAKE_BINARY_DIR}/${name} --screen=1024x768)
        ke_wine_case(${name} ${wine} ${CMAKE_BINARY_DIR}/${name} wine${wine}.fit${dpi} fit --dpi=${dpi})
    endforeach()
    set(areas)
    if(wine EQUAL 8)
        set(areas ${KE_WINE_WORK_AREAS})
    endif()
    foreach(area IN LISTS areas)
        string(REPLACE ":" ";" area "${area}")
        list(GET area 0 test)
        list(GET area 1 dpi)
        list(GET area 2 screen)
        set(name wine${wine}-${test})
        ke_wine_fixture(${name} ${wine} ${dpi} ${CMAKE_BINARY_DIR}/${name} --screen=${screen})
        ke_wine_case(${name} ${wine} ${CMAKE_BINARY_DIR}/${name} wine${wine}.${test} workarea --dpi=${dpi})
        set_tests_properties(wine${wine}.${test} PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
    foreach(dpi IN LISTS KE_WINE_CORNER_DENSITIES)
        set(name wine${wine}-corners${dpi})
        ke_wine_fixture(${name} ${wine} ${dpi} ${CMAKE_BINARY_DIR}/${name})
        ke_wine_case(${name} ${wine} ${CMAKE_BINARY_DIR}/${name} wine${wine}.corners${dpi} corners --dpi=${dpi})
    endforeach()
    foreach(as IN LISTS KE_WINE_VARIANTS)
        set(name wine${wine}-${as})
        ke_wine_fixture(${name} ${wine} 96 ${CMAKE_BINARY_DIR}/${name})
        ke_wine_case(${name} ${wine} ${CMAKE_BINARY_DIR}/${name} wine${wine}.${as} startup viewer dpi --as=${as})
        # Windows 8.1 announces a move to another monitor: dpichange runs
        # first, in a driver that has run nothing else.
        set(more)
        if(as STREQUAL win81)
            set(more dpichange)
        endif()
        set(name wine${wine}-${as}-dpi144)
        ke_wine_fixture(${name} ${wine} 144 ${CMAKE_BINARY_DIR}/${name})
        ke_wine_case(${name} ${wine} ${CMAKE_BINARY_DIR}/${name} wine${wine}.${as}-dpi144 dpi ${more} --dpi=144
                     --as=${as})
        set(name wine${wine}-${as}-fit144)
        ke_wine_fixture(${name} ${wine} 144 ${CMAKE_BINARY_DIR}/${name} --screen=1024x768)
        ke_wine_case(${name} ${wine} ${CMAKE_BINARY_DIR}/${name} wine${wine}.${as}-fit144 fit --dpi=144 --as=${as})
    endforeach()
endforeach()
