# The Windows tree (build/win32, MinGW-w64 i686 through cmake/mingw-i686.cmake):
# the program, the test drivers and the benchmarks, as 32-bit PE files.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} --codepage=1250")

# Where the program, its documents and the release zip go: inside this tree
# unless told (scripts/build.sh points it at dist/ in the checkout), so that
# two trees never write over each other's program.
set(KE_DIST_DIR "${CMAKE_BINARY_DIR}/dist" CACHE PATH "Where the program, its documents and the release zip go")
set(KE_STATIC_LINK -static -static-libgcc -static-libstdc++)
# -O2, not the Release default -O3: as quick here (scripts/bench.sh's pictures
# and document load), and the program 20 KB smaller.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
include(cmake/package.cmake)

# The JPEG decoder: an entry of scripts/libjpeg-turbo.sh in the user's shared
# cache, the folder that script prints; scripts/build.sh names it, and holds
# it while the tree builds.
set(KE_JPEG_DIR "" CACHE PATH "The decoder's folder, as scripts/libjpeg-turbo.sh prints it")
if(NOT EXISTS "${KE_JPEG_DIR}/.ke-ready")
    message(FATAL_ERROR "No decoder in '${KE_JPEG_DIR}': give -DKE_JPEG_DIR=the folder scripts/libjpeg-turbo.sh prints (scripts/build.sh does)")
endif()
set(JPEG_TURBO_INCLUDE_DIR ${KE_JPEG_DIR}/include)
set(JPEG_TURBO_LIBRARY ${KE_JPEG_DIR}/lib/libjpeg.a)

set(KE_VCL_SOURCES
    src/vcl/SysUtils.cpp src/vcl/Live.cpp src/vcl/Window.cpp src/vcl/Classes.cpp
    src/vcl/Graphics.cpp src/vcl/Controls.cpp src/vcl/Forms.cpp src/vcl/Application.cpp)

function(ke_vcl_library name)
    add_library(${name} STATIC ${KE_VCL_SOURCES})
    target_include_directories(${name} PUBLIC src ${CMAKE_SOURCE_DIR})
    target_include_directories(${name} SYSTEM PRIVATE ${JPEG_TURBO_INCLUDE_DIR})
    target_compile_definitions(${name} PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    target_link_libraries(${name} PUBLIC ke_core ${JPEG_TURBO_LIBRARY} user32 gdi32 imm32 kernel32)
endfunction()

ke_vcl_library(ke_vcl)
# Same layer, answering the count queries that the soak and load tests read.
ke_vcl_library(ke_vcl_hooks)
target_compile_definitions(ke_vcl_hooks PUBLIC KE_TEST_HOOKS)

set(KE_APP_SOURCES
    src/app/Project1.cpp src/app/Unit1.cpp src/app/Unit1.dfm.cpp src/app/Unit2.cpp
    src/app/Unit2.dfm.cpp res/Project1.rc)
# Each picture's art for every density of the layout's list, numbered by its
# density: the lines the resource script includes (art.rc). Art in res/ that
# the list lacks, or a density of it without its art, stops the build here.
file(GLOB KE_ART_FILES RELATIVE ${CMAKE_SOURCE_DIR}/res CONFIGURE_DEPENDS res/fokep*.jpg res/bezar*.jpg)
set(KE_ART_RC "// Made by cmake/windows.cmake from src/core/layout.h's kArt.\n")
foreach(picture IN ITEMS fokep bezar)
    string(TOUPPER ${picture} type)
    foreach(art IN LISTS KE_ART)
        string(REGEX REPLACE "^([0-9]+):(.*)$" "\\1;\\2" art "${art}")
        list(GET art 0 dpi)
        list(LENGTH art n)
        set(suffix "")
        if(n GREATER 1)
            list(GET art 1 suffix)
        endif()
        set(file ${picture}${suffix}.jpg)
        if(NOT EXISTS ${CMAKE_SOURCE_DIR}/res/${file})
            message(FATAL_ERROR "res/${file} is missing: src/core/layout.h lists ${dpi} dpi (res/make-art.sh draws it)")
        endif()
        list(REMOVE_ITEM KE_ART_FILES ${file})
        string(APPEND KE_ART_RC "${dpi} ${type} \"${file}\"\n")
    endforeach()
endforeach()
if(KE_ART_FILES)
    message(FATAL_ERROR "No density in src/core/layout.h's kArt for res/${KE_ART_FILES}")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/art.rc CONTENT "${KE_ART_RC}" @ONLY)
# The resource script names these files itself, not by #include: a change to
# one of them must rebuild it too.
file(GLOB KE_RESOURCE_FILES CONFIGURE_DEPENDS res/*.manifest res/*.ico res/*.cur res/*.jpg)
set_source_files_properties(res/Project1.rc PROPERTIES OBJECT_DEPENDS
                            "${KE_RESOURCE_FILES};${CMAKE_BINARY_DIR}/generated/art.rc;${CMAKE_BINARY_DIR}/generated/Project1.exe.manifest")

function(ke_program name vcl outdir)
    add_executable(${name} WIN32 ${KE_APP_SOURCES})
    set_target_properties(${name} PROPERTIES OUTPUT_NAME Project1 RUNTIME_OUTPUT_DIRECTORY ${outdir})
    target_include_directories(${name} PRIVATE src/app res)
    # The program's own texts are Windows-1250, written here in UTF-8.
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
        $<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8 -fexec-charset=CP1250>)
    target_link_libraries(${name} PRIVATE ${vcl})
    # The link drops what nothing calls: libjpeg-turbo's encoder half, which its
    # SIMD dispatcher names.
    # The link map says what went in (tests/check_artifacts.py reads it).
    target_link_options(${name} PRIVATE ${KE_STATIC_LINK} -s -Wl,--gc-sections -Wl,-Map=${CMAKE_BINARY_DIR}/${name}.map)
endfunction()

ke_program(Project1 ke_vcl ${KE_DIST_DIR})
ke_program(Project1_hooks ke_vcl_hooks ${CMAKE_BINARY_DIR}/hooks)

# The one record of where this tree leaves the program and the zip, as shell
# assignments: the scripts, the Wine driver and the native tree's tests read it.
if(KE_DIST_DIR MATCHES "'")
    message(FATAL_ERROR "KE_DIST_DIR cannot hold a single quote: ${KE_DIST_DIR}")
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/paths.sh
     CONTENT "KE_PROGRAM='$<TARGET_FILE:Project1>'\nKE_PACKAGE='${KE_PACKAGE_ZIP}'\n")

# The documents go beside the program.
add_custom_target(documents ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KE_DIST_DIR}/ke_info
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/ke_info ${KE_DIST_DIR}/ke_info
    COMMENT "Copying ke_info")

# A small program on the layer whose handlers fail on purpose.
add_executable(layerprobe WIN32 tests/wine/layerprobe.cpp res/Project1.rc)
target_include_directories(layerprobe PRIVATE res)
target_compile_options(layerprobe PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
target_link_libraries(layerprobe PRIVATE ke_vcl)
target_link_options(layerprobe PRIVATE ${KE_STATIC_LINK})

# The driver of the tests under Wine: a console program.
# Its own oracles: it links none of the program's code; libjpeg-turbo
# decodes the art it compares the screen with.
# The benchmarks under bench/ that time the program are its cases too
# (scripts/bench.sh). The program's headers it reads are plain lists: the
# documents, the limits, the test build's queries.
add_executable(ketest tests/wine/ketest.cpp tests/wine/harness.cpp tests/wine/pixels.cpp
                      tests/wine/cases_shell.cpp tests/wine/cases_documents.cpp tests/wine/cases_robust.cpp
                      tests/wine/cases_dpi.cpp tests/wine/cases_fit.cpp tests/wine/cases_conformance.cpp
                      tests/wine/cases_package.cpp tests/wine/cases_screenshots.cpp tests/wine/variant.cpp
                      bench/startupbench.cpp bench/ceilingbench.cpp)
target_include_directories(ketest PRIVATE tests/wine src)
target_include_directories(ketest SYSTEM PRIVATE ${JPEG_TURBO_INCLUDE_DIR})
target_compile_definitions(ketest PRIVATE UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601)
target_compile_options(ketest PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
target_link_libraries(ketest PRIVATE ${JPEG_TURBO_LIBRARY} user32 gdi32 psapi)
target_link_options(ketest PRIVATE ${KE_STATIC_LINK} -municode)

# Loaded by the driver into the program's thread, to read what Wine tells
# no other process: a window's font and icons.
add_library(keinside SHARED tests/wine/inside.cpp)
set_target_properties(keinside PROPERTIES PREFIX "")
target_compile_definitions(keinside PRIVATE UNICODE _UNICODE NOMINMAX)
target_compile_options(keinside PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
target_link_libraries(keinside PRIVATE user32 gdi32)
target_link_options(keinside PRIVATE ${KE_STATIC_LINK})
add_dependencies(ketest keinside)

# Benchmarks under Wine.
add_executable(barewin WIN32 bench/barewin.cpp)
target_include_directories(barewin PRIVATE src)
target_compile_options(barewin PRIVATE -Wall -Wextra)
target_link_options(barewin PRIVATE ${KE_STATIC_LINK} -s)
add_executable(barewin_manifest WIN32 bench/barewin.cpp bench/barewin_manifest.rc)
target_include_directories(barewin_manifest PRIVATE src)
target_compile_options(barewin_manifest PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
target_link_options(barewin_manifest PRIVATE ${KE_STATIC_LINK} -s)
# The pictures from the program's own resources.
add_executable(picbench bench/picbench.cpp res/Project1.rc)
target_include_directories(picbench PRIVATE res)
target_compile_options(picbench PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>)
target_link_libraries(picbench PRIVATE ke_vcl)
target_link_options(picbench PRIVATE ${KE_STATIC_LINK})
add_executable(loadbench bench/loadbench.cpp)
target_compile_options(loadbench PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
target_link_libraries(loadbench PRIVATE ke_vcl)
target_link_options(loadbench PRIVATE ${KE_STATIC_LINK})

include(cmake/kecheck.cmake)
