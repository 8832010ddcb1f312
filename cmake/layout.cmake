# The one reader of src/core/layout.h's text, for what cannot compile it:
# CMake itself (the resource lines, the Wine cases at each density), the art
# script and the art's checks. Included, it sets
#   KE_ART            DPI:SUFFIX for each density of kArt (96:, 144:150)
#   KE_ART_DENSITIES  the densities alone
#   KE_MAIN_PICTURE, KE_CLOSE_PICTURE   WIDTH;HEIGHT
#   KE_FRAMES         the outer and the inner frame's inset
#   KE_ZONES          the zones' names, and KE_ZONE_<name> LEFT;TOP;WIDTH;HEIGHT;CAPTION
# and run as `cmake -DKE_LAYOUT_OUT=FILE -P cmake/layout.cmake` it writes the
# same as lines (layout.txt, below). A line of a list that is not an entry in
# its form, or a fact missing or in another form, stops it with that line: a
# reader that skipped one would leave a density without its resource, or a
# zone without its plate, in silence. It also holds the list to the density
# rule: between two listed densities the larger art is shrunk by at most a
# fifth.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.20)
endif()

function(ke_layout_fail number line why)
    string(JOIN "" why "${why}" ${ARGN})
    message(FATAL_ERROR "src/core/layout.h:${number}: ${why}:\n  ${line}\n"
                        "(cmake/layout.cmake reads this file as text: one entry a line, each fact in its form)")
endfunction()

# MulDiv(value, dpi, 96) for the positive values of the layout.
function(ke_layout_scale out value dpi)
    math(EXPR scaled "(${value} * ${dpi} + 48) / 96")
    set(${out} ${scaled} PARENT_SCOPE)
endfunction()

function(ke_read_layout file)
    file(READ "${file}" text)
    # One list element a line: the text's own ; [ ] would split or join them.
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "[" "<open>" text "${text}")
    string(REPLACE "]" "<close>" text "${text}")
    string(REPLACE "\n" ";" text "${text}")
    set(zone_form "^    {\"([a-z]+)\", ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+), \"([^\";\\\\]+)\"},$")
    set(art_form "^    {([0-9]+), \"([0-9a-z]*)\"},$")
    set(list "")
    set(number 0)
    set(art "")
    set(densities "")
    set(zones "")
    foreach(line IN LISTS text)
        math(EXPR number "${number} + 1")
        string(REPLACE "<semicolon>" ";" line "${line}")
        string(REPLACE "<open>" "[" line "${line}")
        string(REPLACE "<close>" "]" line "${line}")
        if(list)
            if(line STREQUAL "};")
                set(list "")
            elseif(line MATCHES "^ *(//.*)?$")
                # A comment or an empty line, which the compiler skips too.
            elseif(list STREQUAL "zones" AND line MATCHES "${zone_form}")
                set(name ${CMAKE_MATCH_1})
                if(name IN_LIST zones)
                    ke_layout_fail(${number} "${line}" "a second zone named ${name}")
                endif()
                list(APPEND zones ${name})
                set(KE_ZONE_${name} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5}
                                    "${CMAKE_MATCH_6}" PARENT_SCOPE)
            elseif(list STREQUAL "art" AND line MATCHES "${art_form}")
                set(dpi ${CMAKE_MATCH_1})
                if(densities)
                    list(GET densities -1 last)
                    if(NOT dpi GREATER last)
                        ke_layout_fail(${number} "${line}" "kArt goes smallest first, and ${dpi} dpi follows ${last}")
                    endif()
                endif()
                list(APPEND art "${dpi}:${CMAKE_MATCH_2}")
                list(APPEND densities ${dpi})
            elseif(list STREQUAL "zones")
                ke_layout_fail(${number} "${line}" "not a zone of kMainZones in its form, "
                               "{\"name\", LEFT, TOP, WIDTH, HEIGHT, \"CAPTION\"}, with nothing after it")
            else()
                ke_layout_fail(${number} "${line}" "not a density of kArt in its form, {DPI, \"SUFFIX\"}, "
                               "with nothing after it")
            endif()
        elseif(line MATCHES "^[^/]*[ *&](k[A-Za-z0-9_]+) *(\\[\\])? *(=|{)"
               AND CMAKE_MATCH_1 MATCHES "^(kMainZones|kArt|kMainPicture|kClosePicture|kOuterFrame|kInnerFrame)$")
            # A declaration of a fact the reader takes, in its one form.
            set(fact ${CMAKE_MATCH_1})
            if(${fact}_at)
                ke_layout_fail(${number} "${line}" "${fact} a second time (line ${${fact}_at} has it)")
            endif()
            set(${fact}_at ${number})
            if(fact STREQUAL "kMainZones" AND line STREQUAL "inline constexpr ZoneLayout kMainZones[] = {")
                set(list zones)
                set(list_at ${number})
            elseif(fact STREQUAL "kArt" AND line STREQUAL "inline constexpr ArtDensity kArt[] = {")
                set(list art)
                set(list_at ${number})
            elseif(fact MATCHES "Picture$" AND line MATCHES "^inline constexpr Extent ${fact} = {([0-9]+), ([0-9]+)}\;$")
                set(${fact} ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
            elseif(fact MATCHES "Frame$" AND line MATCHES "^inline constexpr int ${fact} = ([0-9]+)\;$")
                set(${fact} ${CMAKE_MATCH_1})
            else()
                ke_layout_fail(${number} "${line}" "${fact} in a form the reader does not know")
            endif()
        endif()
    endforeach()
    if(list)
        ke_layout_fail(${list_at} "(the list opened here)" "the list does not end with a line '};'")
    endif()
    foreach(fact kMainZones kArt kMainPicture kClosePicture kOuterFrame kInnerFrame)
        if(NOT ${fact}_at)
            ke_layout_fail(${number} "(end of file)" "no line declares ${fact}")
        endif()
    endforeach()
    if(NOT art MATCHES "^96:;[0-9]")
        ke_layout_fail(${kArt_at} "inline constexpr ArtDensity kArt[] = {" "kArt must list 96 dpi first, and more")
    endif()
    if(NOT zones)
        ke_layout_fail(${kMainZones_at} "inline constexpr ZoneLayout kMainZones[] = {" "kMainZones lists no zone")
    endif()

    # The density rule: a density between two listed ones decodes the larger
    # one's art whole (the smallest no smaller than wanted) and shrinks it, by
    # at most a fifth on either side. Held for the main picture: the close
    # picture's 26 rows round by more than that (tests/unit/picture_test.cpp).
    set(gaps "")
    list(LENGTH densities count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 1 ${last})
        math(EXPR before "${i} - 1")
        list(GET densities ${before} low)
        list(GET densities ${i} high)
        set(worst "")
        list(GET kMainPicture 0 w)
        list(GET kMainPicture 1 h)
        ke_layout_scale(low_w ${w} ${low})
        ke_layout_scale(low_h ${h} ${low})
        ke_layout_scale(high_w ${w} ${high})
        ke_layout_scale(high_h ${h} ${high})
        math(EXPR d "${low} + 1")
        while(d LESS high)
            ke_layout_scale(want_w ${w} ${d})
            ke_layout_scale(want_h ${h} ${d})
            math(EXPR short_w "${want_w} * 5 - ${high_w} * 4")
            math(EXPR short_h "${want_h} * 5 - ${high_h} * 4")
            if(NOT (want_w GREATER low_w OR want_h GREATER low_h))
                # The smaller art is large enough: nothing shrinks more than it.
            elseif(short_w LESS 0 OR short_h LESS 0)
                if(NOT worst OR d GREATER worst)
                    set(worst ${d})
                endif()
            endif()
            math(EXPR d "${d} + 1")
        endwhile()
        if(worst)
            math(EXPR first "${low} + 1")
            set(range ${first}-${worst})
            if(first EQUAL worst)
                set(range ${first})
            endif()
            string(APPEND gaps "\n  ${range} dpi would shrink the ${high}-dpi art by more than a fifth: "
                               "add a density between ${low} and ${high}")
        endif()
    endforeach()
    if(gaps)
        message(FATAL_ERROR "src/core/layout.h: kArt leaves a gap the program cannot fill by shrinking:${gaps}\n"
                            "(res/make-art.sh draws the art for a density added)")
    endif()

    set(KE_ART ${art} PARENT_SCOPE)
    set(KE_ART_DENSITIES ${densities} PARENT_SCOPE)
    set(KE_ZONES ${zones} PARENT_SCOPE)
    set(KE_MAIN_PICTURE ${kMainPicture} PARENT_SCOPE)
    set(KE_CLOSE_PICTURE ${kClosePicture} PARENT_SCOPE)
    set(KE_FRAMES ${kOuterFrame} ${kInnerFrame} PARENT_SCOPE)
endfunction()

# The same as lines, for the art script and the art's checks:
#   main WIDTH HEIGHT / close WIDTH HEIGHT / frames OUTER INNER
#   art DPI SUFFIX              (no suffix for 96 dpi)
#   zone NAME LEFT TOP WIDTH HEIGHT CAPTION
function(ke_layout_lines out)
    list(JOIN KE_MAIN_PICTURE " " main)
    list(JOIN KE_CLOSE_PICTURE " " close)
    list(JOIN KE_FRAMES " " frames)
    set(lines "main ${main}\nclose ${close}\nframes ${frames}\n")
    foreach(art IN LISTS KE_ART)
        string(REPLACE ":" " " art "${art}")
        string(APPEND lines "art ${art}\n")
    endforeach()
    foreach(name IN LISTS KE_ZONES)
        list(JOIN KE_ZONE_${name} " " zone)
        string(APPEND lines "zone ${name} ${zone}\n")
    endforeach()
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

ke_read_layout("${CMAKE_CURRENT_LIST_DIR}/../src/core/layout.h")
if(CMAKE_SCRIPT_MODE_FILE)
    if(NOT KE_LAYOUT_OUT)
        message(FATAL_ERROR "usage: cmake -DKE_LAYOUT_OUT=FILE -P cmake/layout.cmake")
    endif()
    ke_layout_lines(lines)
    file(WRITE "${KE_LAYOUT_OUT}" "${lines}")
else()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/core/layout.h)
endif()
