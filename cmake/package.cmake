# Same source, same bytes: no link time stamp in the PE header, no build
# folder in the compiled files. Included before any target is made.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=;-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")

# The version numbers for the version resource.
configure_file(${CMAKE_SOURCE_DIR}/res/version.h.in ${CMAKE_BINARY_DIR}/generated/version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
# And for the manifests' assembly identity, MAJOR.MINOR.PATCH.0: the sources
# hold 0.0.0.0 there, and the resource scripts take these copies.
foreach(manifest res/Project1.manifest src/tools/kecheck.manifest)
    file(READ ${CMAKE_SOURCE_DIR}/${manifest} text)
    set(identity "(<assemblyIdentity type=\"win32\" name=\"Vellmoor\\.[A-Za-z.]+\" version=\")0\\.0\\.0\\.0\"")
    string(REGEX MATCHALL "${identity}" found "${text}")
    list(LENGTH found count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "${manifest}: its own assemblyIdentity must say version=\"0.0.0.0\", once; the build writes VERSION's there")
    endif()
    string(REGEX REPLACE "${identity}" "\\1${KE_VERSION}.0\"" text "${text}")
    get_filename_component(name ${manifest} NAME_WE)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/${name}.exe.manifest CONTENT "${text}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
endforeach()

# The release zip, made once every target of this tree is known (kecheck comes
# last). The packer checks the documents it packs with that kecheck.exe under
# Wine, and refuses when one needs fixing or holds a sample's text without
# being the samples (KE_PACKAGE_SAMPLES=1 in its environment lets that in).
set(KE_PACKAGE_ZIP ${KE_DIST_DIR}/Kezikonyv-${KE_VERSION}.zip)
# Debian's Python packs it, whose package BUILDINFO can name, before any other on the path.
find_program(Python3_EXECUTABLE python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_package(Python3 COMPONENTS Interpreter)
find_program(KE_WINE wine)
function(ke_release_zip)
    set(zip ${KE_PACKAGE_ZIP})
    # kecheck.exe goes into the zip too: a link map of its own, as the program's.
    if(TARGET kecheck)
        target_link_options(kecheck PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/kecheck.map)
    endif()
    if(NOT Python3_Interpreter_FOUND OR NOT KE_WINE OR NOT TARGET kecheck)
        add_custom_target(release_zip
            COMMAND ${CMAKE_COMMAND} -E echo "release_zip needs Python 3, Wine and kecheck (scripts/setup.sh package)"
            COMMAND ${CMAKE_COMMAND} -E false)
        return()
    endif()
    # A console program, in a prefix of this build's own and its sandbox.
    set(check sh ${CMAKE_SOURCE_DIR}/tests/wine/wine-env.sh run ${CMAKE_BINARY_DIR}/package-wine wine
              $<TARGET_FILE:kecheck>)
    list(TRANSFORM KE_PACKAGE_DOCUMENTS PREPEND ${CMAKE_SOURCE_DIR}/ke_info/ OUTPUT_VARIABLE docs)
    # What the zip was built from (the commit, the decoder, the tools'
    # packages), the licence texts of what was linked and the choice for a
    # sample's text: asked on every build, written only when they change.
    set(texts ${CMAKE_BINARY_DIR}/package)
    add_custom_target(package_texts
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make-package.py describe
                --source ${CMAKE_SOURCE_DIR} --version ${KE_VERSION} --compiler ${CMAKE_CXX_COMPILER}
                --cmake ${CMAKE_COMMAND} --jpeg ${KE_JPEG_DIR} --third-party ${CMAKE_SOURCE_DIR}/THIRD-PARTY
                --out-dir ${texts}
        BYPRODUCTS ${texts}/BUILDINFO ${texts}/THIRD-PARTY ${texts}/SAMPLES
        VERBATIM)
    add_custom_command(OUTPUT ${zip} ${KE_DIST_DIR}/SHA256SUMS
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make-package.py
                --version ${KE_VERSION} --exe $<TARGET_FILE:Project1> --kecheck $<TARGET_FILE:kecheck>
                --readme ${CMAKE_SOURCE_DIR}/docs/OLVASSEL.txt --license ${CMAKE_SOURCE_DIR}/LICENSE
                --third-party ${texts}/THIRD-PARTY --buildinfo ${texts}/BUILDINFO
                --ke-info ${CMAKE_SOURCE_DIR}/ke_info --documents ${KE_PACKAGE_DOCUMENTS}
                --out ${zip} --check ${check}
        DEPENDS Project1 kecheck ${CMAKE_SOURCE_DIR}/VERSION ${CMAKE_SOURCE_DIR}/scripts/make-package.py
                ${CMAKE_SOURCE_DIR}/scripts/samples.sha256
                ${CMAKE_SOURCE_DIR}/docs/OLVASSEL.txt ${CMAKE_SOURCE_DIR}/LICENSE ${texts}/THIRD-PARTY
                ${texts}/BUILDINFO ${texts}/SAMPLES ${docs}
        COMMENT "Checking the documents and packing Kezikonyv-${KE_VERSION}.zip"
        VERBATIM)
    add_custom_target(release_zip DEPENDS ${zip})
    add_dependencies(release_zip package_texts)
endfunction()
cmake_language(DEFER CALL ke_release_zip)
