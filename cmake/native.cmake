# The native tree (build/native, the host's compiler): unit tests, fuzz
# targets and benchmarks of the platform-free logic, kecheck, and the tests
# that drive the Windows tree's build under Wine.
include(CTest)

option(KE_SANITIZE "Build the native tests with AddressSanitizer and UBSan" ON)
if(KE_SANITIZE)
    set(KE_SAN -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_compile_options(ke_core PRIVATE ${KE_SAN})
    target_link_options(ke_core PUBLIC ${KE_SAN})
endif()

find_package(GTest REQUIRED)
include(GoogleTest)
add_executable(unit_tests tests/unit/text_test.cpp tests/unit/report_test.cpp tests/unit/geometry_test.cpp
                          tests/unit/input_test.cpp tests/unit/documents_test.cpp
                          tests/unit/document_test.cpp tests/unit/picture_test.cpp tests/unit/layout_test.cpp)
target_compile_definitions(unit_tests PRIVATE KE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                              KE_LAYOUT_TXT="${CMAKE_BINARY_DIR}/generated/layout.txt")
target_compile_options(unit_tests PRIVATE -Wall -Wextra ${KE_SAN})
target_link_libraries(unit_tests PRIVATE ke_core GTest::gtest_main)
# Each parameterised case by its generated name alone (unit.Table/LineBreaks.BecomeCrLf/cr):
# every suite has a name generator, and gtest's dump of the parameter stays out.
gtest_discover_tests(unit_tests TEST_PREFIX "unit." NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30)

# The Wine cases' own resampler, held against ImageMagick's (tests/wine/resample.h).
find_program(KE_CONVERT convert HINTS /usr/bin)
add_executable(resample_check tests/wine/resample_check.cpp)
target_compile_options(resample_check PRIVATE -Wall -Wextra ${KE_SAN})
target_link_options(resample_check PRIVATE ${KE_SAN})
add_test(NAME fit.reference COMMAND resample_check ${KE_CONVERT} ${CMAKE_SOURCE_DIR})

# The shared cache's rules, on small entries of their own.
foreach(case publish prune sweep write remove)
    add_test(NAME cache.${case} COMMAND sh ${CMAKE_SOURCE_DIR}/tests/cache/cache_test.sh ${CMAKE_SOURCE_DIR}
                                        ${CMAKE_BINARY_DIR}/cache-test/${case} ${case})
endforeach()
# The Wine 10 root's make failing: the one made before stands in.
add_test(NAME cache.root-fallback COMMAND sh ${CMAKE_SOURCE_DIR}/tests/cache/root_test.sh ${CMAKE_SOURCE_DIR}
                                          ${CMAKE_BINARY_DIR}/cache-test/root-fallback)
set_tests_properties(cache.root-fallback PROPERTIES SKIP_RETURN_CODE 77)

include(cmake/win32-build.cmake)
include(cmake/wine-tests.cmake)
include(cmake/package-tests.cmake)
include(cmake/kecheck.cmake)

option(KE_BENCHMARKS "Build the native benchmarks" OFF)
if(KE_BENCHMARKS)
    find_package(benchmark REQUIRED)
    add_executable(text_bench bench/text_bench.cpp)
    target_link_libraries(text_bench PRIVATE ke_core benchmark::benchmark)
endif()

# The fuzz target, built with clang's libFuzzer. The test replays the seed
# corpus and a short run from a fixed seed; scripts/fuzz.sh runs it longer.
find_program(KE_CLANGXX NAMES clang++ clang++-14)
if(KE_CLANGXX)
    set(KE_FUZZ_WARNINGS -Wall -Wextra)
    if(KE_WERROR)
        list(APPEND KE_FUZZ_WARNINGS -Werror)
    endif()
    set(KE_FUZZER ${CMAKE_BINARY_DIR}/fuzz_text)
    add_custom_command(OUTPUT ${KE_FUZZER}
        COMMAND ${KE_CLANGXX} -std=c++20 -O1 -g ${KE_FUZZ_WARNINGS} -fsanitize=fuzzer,address,undefined
                -I${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_text.cpp
                ${CMAKE_SOURCE_DIR}/src/core/text.cpp ${CMAKE_SOURCE_DIR}/src/core/document.cpp -o ${KE_FUZZER}
        DEPENDS tests/fuzz/fuzz_text.cpp src/core/text.cpp src/core/text.h src/core/document.cpp src/core/document.h
        COMMENT "Building the fuzz target")
    add_custom_target(fuzz_text ALL DEPENDS ${KE_FUZZER})
    add_test(NAME fuzz.corpus COMMAND ${KE_FUZZER} -runs=0 ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)
    # New inputs go to the build folder, never into the committed corpus.
    # scripts/fuzz.sh's own failure path, on a target that fails at once.
    set(KE_CRASH_NOW ${CMAKE_BINARY_DIR}/fuzz_crash_now)
    add_custom_command(OUTPUT ${KE_CRASH_NOW}
        COMMAND ${KE_CLANGXX} -O1 ${KE_FUZZ_WARNINGS} -fsanitize=fuzzer ${CMAKE_SOURCE_DIR}/tests/fuzz/crash_now.cpp
                -o ${KE_CRASH_NOW}
        DEPENDS tests/fuzz/crash_now.cpp
        COMMENT "Building the failing fuzz target")
    add_custom_target(fuzz_crash_now ALL DEPENDS ${KE_CRASH_NOW})
    add_test(NAME fuzz.script COMMAND sh ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_script_test.sh ${CMAKE_SOURCE_DIR}
                                      ${KE_CRASH_NOW} ${CMAKE_BINARY_DIR}/fuzz-script)
    add_test(NAME fuzz.seeded COMMAND sh -c "rm -rf fuzz-seeded && mkdir fuzz-seeded && \"$0\" -seed=1038 -runs=200000 -max_len=4096 fuzz-seeded \"$1\""
                                      ${KE_FUZZER} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)
endif()
