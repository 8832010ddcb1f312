# kecheck, the checker for the localisers' documents: a native command that the
# build runs on ke_info/, and kecheck.exe, a Windows console program. Its
# findings and the conversion, apart from the files it reads:
add_library(ke_check STATIC src/tools/check.cpp)
target_compile_options(ke_check PRIVATE -Wall -Wextra ${KE_SAN})
target_link_libraries(ke_check PUBLIC ke_core)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    add_executable(kecheck src/tools/kecheck.cpp src/tools/files_win32.cpp src/tools/kecheck.rc)
    set_source_files_properties(src/tools/kecheck.rc PROPERTIES OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/generated/kecheck.exe.manifest)
    target_compile_definitions(kecheck PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
    target_compile_options(kecheck PRIVATE -Wall -Wextra)
    target_include_directories(kecheck PRIVATE src/tools)
    target_link_libraries(kecheck PRIVATE ke_check)
    target_link_options(kecheck PRIVATE ${KE_STATIC_LINK} -municode -s)
    return()
endif()

add_executable(kecheck src/tools/kecheck.cpp src/tools/files_posix.cpp)
target_compile_options(kecheck PRIVATE -Wall -Wextra ${KE_SAN})
target_include_directories(kecheck PRIVATE src/tools)
target_link_libraries(kecheck PRIVATE ke_check)

# The shipped documents never carry a finding that must be fixed: a document
# that has one fails the build.
file(GLOB KE_SHIPPED_DOCUMENTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ke_info/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/ke_info.checked
    COMMAND kecheck ${CMAKE_SOURCE_DIR}/ke_info
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/ke_info.checked
    DEPENDS kecheck ${KE_SHIPPED_DOCUMENTS}
    COMMENT "Checking the documents in ke_info")
add_custom_target(kecheck_documents ALL DEPENDS ${CMAKE_BINARY_DIR}/ke_info.checked)

# Its rules, and the command itself run on small folders that the tests write.
add_executable(kecheck_tests tests/kecheck/check_test.cpp tests/kecheck/command_test.cpp)
target_compile_definitions(kecheck_tests PRIVATE KE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 KECHECK="$<TARGET_FILE:kecheck>"
                                                 KECHECK_WORK="${CMAKE_BINARY_DIR}/kecheck-work")
target_compile_options(kecheck_tests PRIVATE -Wall ${KE_SAN})
target_link_libraries(kecheck_tests PRIVATE ke_check GTest::gtest_main)
add_dependencies(kecheck_tests kecheck)
# Each case by its own short name (Table/Fix.Converts.../no_backup), without
# gtest's dump of the parameter that a name generator would otherwise get.
gtest_discover_tests(kecheck_tests TEST_PREFIX "kecheck." NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30)

# kecheck.exe under Wine on the broken folder and on one 300 characters deep:
# the same findings and exit code as the native command, under Wine 8 in the
# environment the package tests share, and under Wine 10 in one of its own.
set(KECHECK_WINE_FIXTURE wine8)
set(KECHECK_WINE_STATE "${KE_WINE8_STATE}")
function(kecheck_wine_test name fixture state wine)
    if(NOT KE_WINE${wine})
        ke_left_out(${name} ${wine})
        return()
    endif()
    add_test(NAME ${name}
             COMMAND sh ${CMAKE_SOURCE_DIR}/tests/kecheck/wine-compare.sh ${state}
                     $<TARGET_FILE:kecheck> ${KE_WIN32_DIR}/kecheck.exe ${CMAKE_SOURCE_DIR}/tests/kecheck/broken
                     ${state}/work/${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${fixture} LABELS wine${wine} TIMEOUT 120)
endfunction()
kecheck_wine_test(kecheck.wine ${KECHECK_WINE_FIXTURE} "${KECHECK_WINE_STATE}" 8)
ke_wine_fixture(kecheck-wine10 10 96 ${CMAKE_BINARY_DIR}/kecheck-wine10)
kecheck_wine_test(kecheck.wine10 kecheck-wine10 ${CMAKE_BINARY_DIR}/kecheck-wine10 10)
