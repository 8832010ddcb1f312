# Same source, same bytes: no link time stamp in the PE header, no build
# folder in the compiled files. Included before any target is made.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=;-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")

# The version numbers for the version resource.
configure_file(${CMAKE_SOURCE_DIR}/res/version.h.in ${CMAKE_BINARY_DIR}/generated/version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)

# The release zip, made once every target of this tree is known, so that
# kecheck.exe goes in whenever this build makes it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KE_PACKAGE_DOCUMENTS jatekrol.keh hun_reszletek.keh keszitok.keh linkek.keh)
function(ke_release_zip)
    set(zip ${KE_DIST_DIR}/Kezikonyv-${KE_VERSION}.zip)
    set(args --version ${KE_VERSION} --exe $<TARGET_FILE:Project1>
             --documents ${CMAKE_SOURCE_DIR}/ke_info --readme ${CMAKE_SOURCE_DIR}/docs/OLVASSEL.txt)
    set(deps Project1 ${CMAKE_SOURCE_DIR}/VERSION ${CMAKE_SOURCE_DIR}/scripts/make-package.py
             ${CMAKE_SOURCE_DIR}/docs/OLVASSEL.txt)
    list(TRANSFORM KE_PACKAGE_DOCUMENTS PREPEND ${CMAKE_SOURCE_DIR}/ke_info/ OUTPUT_VARIABLE docs)
    list(APPEND deps ${docs})
    if(TARGET kecheck)
        list(APPEND args --kecheck $<TARGET_FILE:kecheck>)
        list(APPEND deps kecheck)
    endif()
    add_custom_command(OUTPUT ${zip} ${KE_DIST_DIR}/SHA256SUMS
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make-package.py ${args} --out ${zip}
        DEPENDS ${deps}
        COMMENT "Packing Kezikonyv-${KE_VERSION}.zip")
    add_custom_target(release_zip DEPENDS ${zip})
endfunction()
cmake_language(DEFER CALL ke_release_zip)
