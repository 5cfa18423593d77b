# The layer check of cmake/GvModules.cmake on small projects: three modules, gvbase below
# the peers gvleft and gvright, declared in that order. A sound project configures; a link
# or include up a layer, an include sideways (from a listed source or from any other file of
# the module's folder), an include by a path absolute or leading out of the project, an
# include by a macro and a peer naming a peer in its LIBS each stop the configuration with
# their message. A configuration that runs longer than a minute fails its case.
#
# cmake -DGV_SOURCE_DIR=<repository> -DGV_GENERATOR=<generator> -P layercheck.cmake
# The projects are written to and configured in $TMPDIR (one build folder for all, so the
# compiler is found once).
cmake_minimum_required(VERSION 3.21)
if(NOT GV_SOURCE_DIR OR NOT GV_GENERATOR)
    message(FATAL_ERROR "layercheck: give GV_SOURCE_DIR and GV_GENERATOR")
endif()
set(work $ENV{TMPDIR})
if(NOT work)
    set(work /tmp)
endif()
set(src ${work}/layercheck/src)
set(build ${work}/layercheck/build)
file(REMOVE_RECURSE ${work}/layercheck)
set(failures "")

# Writes module <name> (folder <name>) with the libraries of libs (comma-separated) and the
# include of include (none when empty; quoted unless it is written in angle brackets; lines
# written as they are when it starts with # or %:).
function(write_module name libs include)
    string(REPLACE "," " " libs "${libs}")
    set(code "")
    if(include MATCHES "^(#|%:)")
        set(code "${include}\n")
    elseif(include MATCHES "^<")
        set(code "#include ${include}\n")
    elseif(include)
        set(code "#include \"${include}\"\n")
    endif()
    file(WRITE ${src}/${name}/${name}.h "#pragma once\nint ${name}Value();\n")
    file(WRITE ${src}/${name}/${name}.cpp "${code}#include \"${name}/${name}.h\"\nint ${name}Value() { return 1; }\n")
    file(WRITE ${src}/${name}/CMakeLists.txt
         "gv_module(NAME gv${name} SOURCES ${name}.cpp ${name}.h LIBS ${libs})\n")
endfunction()

# One project: each module as "<libs>|<include>"; expected is a regular expression the
# configuration's error must match, or empty when the configuration must pass. Further
# arguments come in pairs, a file's path in the project and its text: files no module lists.
function(check_case title expected base left right)
    file(REMOVE_RECURSE ${src})
    file(WRITE ${src}/CMakeLists.txt
         "cmake_minimum_required(VERSION 3.21)\n"
         "project(layercheck LANGUAGES CXX)\n"
         "include(${GV_SOURCE_DIR}/cmake/GvModules.cmake)\n"
         "add_subdirectory(base)\nadd_subdirectory(left)\nadd_subdirectory(right)\n"
         "gv_check_layers(PEERS gvleft gvright)\n")
    foreach(module IN ITEMS base left right)
        string(REGEX REPLACE "\\|.*$" "" libs "${${module}}")
        string(REGEX REPLACE "^[^|]*\\|" "" include "${${module}}")
        write_module(${module} "${libs}" "${include}")
    endforeach()
    set(extra ${ARGN})
    while(extra)
        list(POP_FRONT extra path text)
        file(WRITE ${src}/${path} "${text}")
    endwhile()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${build} -G ${GV_GENERATOR} TIMEOUT 60
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    # CMake wraps a long message over lines.
    string(REGEX REPLACE "[ \n]+" " " err "${err}")
    if(NOT result MATCHES "^[0-9]+$")
        set(failures "${failures}\n${title}: no verdict (${result})" PARENT_SCOPE)
    elseif(expected STREQUAL "")
        if(NOT result EQUAL 0)
            set(failures "${failures}\n${title}: refused\n${err}" PARENT_SCOPE)
        endif()
    elseif(result EQUAL 0)
        set(failures "${failures}\n${title}: accepted" PARENT_SCOPE)
    elseif(NOT err MATCHES "${expected}")
        set(failures "${failures}\n${title}: refused for another reason\n${err}" PARENT_SCOPE)
    endif()
endfunction()

check_case("sound layers" ""
           "|" "gvbase|base/base.h" "gvbase|base/base.h")
check_case("a link up a layer" "gvbase links gvleft, which is no library"
           "gvleft|left/left.h" "gvbase|" "gvbase|")
check_case("an include up a layer" "base/base.cpp \\(gvbase\\) includes left/left.h, which is in gvleft"
           "|left/left.h" "gvbase|" "gvbase|")
check_case("a sideways include" "left/left.cpp \\(gvleft\\) includes right/right.h, which is in gvright"
           "|" "gvbase|right/right.h" "gvbase|")
# Two more spellings of the same sideways include, both of which compile.
check_case("a sideways include in angle brackets"
           "left/left.cpp \\(gvleft\\) includes right/right.h, which is in gvright"
           "|" "gvbase|<right/right.h>" "gvbase|")
check_case("a sideways include through another folder"
           "left/left.cpp \\(gvleft\\) includes right/right.h, which is in gvright"
           "|" "gvbase|left/../right/right.h" "gvbase|")
# Paths that reach the same file from outside the project: the quoted one made the check
# climb to the root for ever, the others passed as system headers.
set(refused "left/left.cpp \\(gvleft\\) includes [^ ]*right/right.h, a path absolute or leading out of the repository")
check_case("an absolute include" "${refused}"
           "|" "gvbase|${src}/right/right.h" "gvbase|")
check_case("an absolute include in angle brackets" "${refused}"
           "|" "gvbase|<${src}/right/right.h>" "gvbase|")
check_case("an include leaving the project and coming back" "${refused}"
           "|" "gvbase|<left/../../src/right/right.h>" "gvbase|")
check_case("a quoted include leaving the project and coming back" "${refused}"
           "|" "gvbase|left/../../src/right/right.h" "gvbase|")
# A quoted path is found beside the including file first.
check_case("a quoted sideways include beside the file"
           "left/left.cpp \\(gvleft\\) includes right/right.h, which is in gvright"
           "|" "gvbase|../right/right.h" "gvbase|")
check_case("a quoted include of the module's own subfolder" ""
           "|" "gvbase|detail/detail.h" "gvbase|" left/detail/detail.h "#pragma once\n")
# Files of the module's folder that it does not list are read too: a listed file may include
# them.
check_case("a sideways include in a header no list names"
           "left/extra.h \\(gvleft\\) includes right/right.h, which is in gvright"
           "|" "gvbase|left/extra.h" "gvbase|" left/extra.h "#pragma once\n#include \"right/right.h\"\n")
check_case("a sideways include in a subfolder no list names"
           "left/detail/extra.h \\(gvleft\\) includes right/right.h, which is in gvright"
           "|" "gvbase|" "gvbase|" left/detail/extra.h "#pragma once\n#include <right/right.h>\n")
check_case("an include by a macro"
           "left/left.cpp \\(gvleft\\) includes SIDE, a macro or no path in quotes or angle brackets"
           "|" "gvbase|#define SIDE <right/right.h>\n#include SIDE" "gvbase|")
check_case("a sideways include spelt with a digraph and a comment"
           "left/left.cpp \\(gvleft\\) includes right/right.h, which is in gvright"
           "|" "gvbase|%:/* the other side */include <right/right.h>" "gvbase|")
check_case("system headers in angle brackets" ""
           "|<sys/types.h>" "gvbase|<base/base.h>" "gvbase|<QtCore/qglobal.h>")
check_case("a peer linking a peer" "gvright links gvleft, a peer beside it: peers link no peer"
           "|" "gvbase|" "gvbase,gvleft|left/left.h")

if(failures)
    message(FATAL_ERROR "The layer check judged wrongly:${failures}")
endif()
