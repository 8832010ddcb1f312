# Tests of the release zip. The Wine fixture and its state folder, as
# cmake/wine-tests.cmake names them:
set(KE_PACKAGE_WINE_FIXTURE wine8)
set(KE_PACKAGE_WINE_STATE ${KE_WINE8_STATE})

set(KE_PACKAGE_ZIP ${KE_PACKAGE})
set(KE_PACKAGE_TEST ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package_test.py)

# The decoder's folder and the cache it is in, as scripts/build.sh names
# them: the copies that the tests build link that decoder, of that version.
set(KE_DEPS_DIR "" CACHE PATH "The decoder's cache folder, as scripts/build.sh names it")
set(KE_JPEG_DIR "" CACHE PATH "The decoder's folder, as scripts/libjpeg-turbo.sh prints it")
set(KE_JPEG_VERSION "")
if(EXISTS "${KE_JPEG_DIR}/VERSION")
    file(STRINGS "${KE_JPEG_DIR}/VERSION" KE_JPEG_VERSION LIMIT_COUNT 1)
endif()
add_test(NAME package.readme COMMAND ${KE_PACKAGE_TEST} readme ${CMAKE_SOURCE_DIR})
# The sizes that the README and the design notes give, against the program built.
add_test(NAME package.sizes COMMAND ${KE_PACKAGE_TEST} sizes ${CMAKE_SOURCE_DIR} ${KE_PROGRAM})
set_tests_properties(package.sizes PROPERTIES FIXTURES_REQUIRED win32)
# The rest runs kecheck.exe under Wine, as the packer does.
if(NOT KE_WINE8)
    foreach(test package.zip package.contents package.reproducible package.refuses package.packer
                 ${KE_PACKAGE_WINE_FIXTURE}.package)
        ke_left_out(${test} 8)
    endforeach()
    return()
endif()
# The packer runs kecheck.exe in a Wine prefix and sandbox of the tests' own.
set(KE_PACKAGE_PREFIX ${CMAKE_BINARY_DIR}/package-prefix)
add_test(NAME package.prefix COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/wine-env.sh prefix ${KE_PACKAGE_PREFIX})
set_tests_properties(package.prefix PROPERTIES FIXTURES_SETUP package-prefix TIMEOUT 300)
set(KE_PACKAGE_ENV KE_PACKAGE_PREFIX=${KE_PACKAGE_PREFIX} KE_DEPS_DIR=${KE_DEPS_DIR} KE_JPEG_DIR=${KE_JPEG_DIR}
                   KE_JPEG_VERSION=${KE_JPEG_VERSION})

# The decoder held with a shared lock while the zip is made (scripts/cache.sh).
add_test(NAME package.zip COMMAND sh -c "touch \"$0.used\" && exec flock -s \"$0.lock\" \"$1\" --build \"$2\" --target release_zip"
                                  ${KE_JPEG_DIR} ${CMAKE_COMMAND} ${KE_WIN32_DIR})
set_tests_properties(package.zip PROPERTIES FIXTURES_SETUP package FIXTURES_REQUIRED package-prefix
                                            ENVIRONMENT "${KE_PACKAGE_ENV}")
add_test(NAME package.contents COMMAND ${KE_PACKAGE_TEST} contents ${CMAKE_SOURCE_DIR} ${KE_PACKAGE_ZIP}
                                       ${KE_PROGRAM} ${KE_PACKAGE_DOCUMENTS})
set_tests_properties(package.contents PROPERTIES FIXTURES_REQUIRED package ENVIRONMENT "${KE_PACKAGE_ENV}")
add_test(NAME package.reproducible COMMAND ${KE_PACKAGE_TEST} reproducible ${CMAKE_SOURCE_DIR}
                                           ${CMAKE_BINARY_DIR}/reproducible)
set_tests_properties(package.reproducible PROPERTIES TIMEOUT 900 COST 500 FIXTURES_SETUP built-copy
                                                     FIXTURES_REQUIRED package-prefix
                                                     ENVIRONMENT "${KE_PACKAGE_ENV}")
# scripts/package.sh in a copy, the first folder that package.reproducible
# built: a document with only a note packs, a broken one is refused with its
# finding and leaves no zip.
add_test(NAME package.refuses COMMAND ${KE_PACKAGE_TEST} refuses ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/reproducible/a)
set_tests_properties(package.refuses PROPERTIES TIMEOUT 900 COST 500 FIXTURES_REQUIRED "package-prefix;built-copy"
                                                 ENVIRONMENT "${KE_PACKAGE_ENV}")

# The packer itself on a table of document sets: a sample's text left in
# documents that are not the samples is refused and named, and BUILDINFO
# names what went in.
add_test(NAME package.packer COMMAND ${KE_PACKAGE_TEST} packer ${CMAKE_SOURCE_DIR} ${KE_WIN32_DIR}
                                     ${CMAKE_BINARY_DIR}/packer)
set_tests_properties(package.packer PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED "package;package-prefix"
                                               ENVIRONMENT "${KE_PACKAGE_ENV}")

# Unpacked into a fresh folder, and started from there.
set(unpacked ${KE_PACKAGE_WINE_STATE}/unpacked)
add_test(NAME ${KE_PACKAGE_WINE_FIXTURE}.package
         COMMAND sh -c "rm -rf \"$0\" && ${Python3_EXECUTABLE} -m zipfile -e \"$1\" \"$0\" && exec sh \"$2\" \"$3\" \"$4\" \"$5\" package \"--exe=$0/Project1.exe\""
                 ${unpacked} ${KE_PACKAGE_ZIP} ${CMAKE_SOURCE_DIR}/tests/wine/wine-run.sh
                 ${KE_PACKAGE_WINE_STATE} ${KE_WIN32_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(${KE_PACKAGE_WINE_FIXTURE}.package PROPERTIES
                     FIXTURES_REQUIRED "${KE_PACKAGE_WINE_FIXTURE};package"
                     RESOURCE_LOCK ${KE_PACKAGE_WINE_FIXTURE}-desktop LABELS ${KE_PACKAGE_WINE_FIXTURE} TIMEOUT 600)
