# Native unit tests, fuzz targets and benchmarks of the platform-free logic,
# and the tests that drive the Windows build under Wine.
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
                          tests/unit/input_test.cpp tests/unit/documents_test.cpp)
target_compile_definitions(unit_tests PRIVATE KE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_compile_options(unit_tests PRIVATE -Wall ${KE_SAN})
target_link_libraries(unit_tests PRIVATE ke_core GTest::gtest_main)
gtest_discover_tests(unit_tests TEST_PREFIX "unit." DISCOVERY_TIMEOUT 30)

include(cmake/wine-tests.cmake)
